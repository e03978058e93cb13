// IUnknown for the doubles' COM objects, once: the reference count, QueryInterface for
// IUnknown and the one interface an object serves, AddRef and Release. In the Microsoft
// ABI the three are the first slots of the derived class's table, so the base adds no
// virtual function of its own; the derived class hears of each Release and of the last
// one through members it may hide (CRTP):
//   void OnRelease(long left)   after every Release (default: nothing)
//   void OnLastRelease()        when no reference is left (default: frees the object's
//                               process-heap memory)
#pragma once
#include "devices/Win32Api.h"

inline constexpr Win32::GUID kIUnknown = {0x00000000, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};

inline bool SameGuid(const Win32::GUID& a, const Win32::GUID& b) {
    const unsigned char* x = reinterpret_cast<const unsigned char*>(&a);
    const unsigned char* y = reinterpret_cast<const unsigned char*>(&b);
    for (unsigned i = 0; i < sizeof(Win32::GUID); ++i)
        if (x[i] != y[i]) return false;
    return true;
}

template <typename Derived, const Win32::GUID& Served>
class ComObject {
public:
    virtual Win32::HRESULT __stdcall QueryInterface(const Win32::GUID& iid, void** out) {
        if (!out) return Win32::E_FAIL_RESULT;
        const bool serves = SameGuid(iid, kIUnknown) || SameGuid(iid, Served);
        *out = serves ? this : nullptr;
        if (!serves) return Win32::E_NOINTERFACE_RESULT;
        AddRef();
        return Win32::S_OK_RESULT;
    }
    virtual Win32::ULONG __stdcall AddRef() {
        return static_cast<Win32::ULONG>(Win32::InterlockedIncrement(&m_references));
    }
    virtual Win32::ULONG __stdcall Release() {
        const long left = Win32::InterlockedDecrement(&m_references);
        self().OnRelease(left);
        if (left == 0) self().OnLastRelease();
        return static_cast<Win32::ULONG>(left);
    }

    void OnRelease(long) {}
    void OnLastRelease() { Win32::HeapFree(Win32::GetProcessHeap(), 0, this); }

protected:
    ComObject() = default;
    // Gives up the reference the object's maker held, without a Release of the caller's.
    void DropReference() {
        if (Win32::InterlockedDecrement(&m_references) == 0) self().OnLastRelease();
    }

private:
    Derived& self() { return *static_cast<Derived*>(this); }

    volatile long m_references = 1;
};
