// IUnknown for the doubles' COM objects, once: the reference count, QueryInterface for
// IUnknown and the one interface an object serves, AddRef and Release. Freestanding
// Microsoft ABI: the three methods are the first slots of the derived class's table, so the
// base adds no virtual function of its own; the derived class hears of each Release and
// of the last one through members it may hide (CRTP):
//   void OnRelease(long left)   after every Release (default: nothing)
//   void OnLastRelease()        when no reference is left (default: frees the object)
#pragma once
#include "ComBasics.h"

template <typename Derived, const GUID& Served>
class ComObject {
public:
    virtual HRESULT __stdcall QueryInterface(const GUID& iid, void** out) {
        if (!out) return kFail;
        const bool serves = SameGuid(iid, kIUnknown) || SameGuid(iid, Served);
        *out = serves ? this : nullptr;
        if (!serves) return kNoInterface;
        AddRef();
        return kOk;
    }
    virtual ULONG __stdcall AddRef() { return static_cast<ULONG>(InterlockedIncrement(&m_references)); }
    virtual ULONG __stdcall Release() {
        const long left = InterlockedDecrement(&m_references);
        self().OnRelease(left);
        if (left == 0) self().OnLastRelease();
        return static_cast<ULONG>(left);
    }

protected:
    ComObject() = default;
    void OnRelease(long) {}
    void OnLastRelease() { FreeObject(this); }
    // A reference the object's maker held, given up without a Release call of the caller's.
    void DropReference() {
        if (InterlockedDecrement(&m_references) == 0) self().OnLastRelease();
    }

private:
    Derived& self() { return *static_cast<Derived*>(this); }

    volatile long m_references = 1;
};
