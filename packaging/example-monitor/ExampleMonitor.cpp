// An example external monitor for trelwinfax32's logging: an in-process COM server whose
// objects write every notification to the debugger output, one string each:
//   ExampleMonitor: EntryNotify KavrelFax::OpenBulk
// Watch it with dbgcapture.exe or DebugView. Built freestanding in the Microsoft ABI (no SDK
// headers, no C runtime); with the Windows SDK, include <windows.h> instead of Win32Api.h.
// Registration: Registration.cpp.
#include "Win32Api.h"  // with the Windows SDK: <windows.h> and <olectl.h>
#include "ExampleMonitorClass.h"
#include "orvik/ExtMonitor.h"

inline void* operator new(unsigned int, void* place) noexcept { return place; }

namespace {

volatile long g_liveObjects = 0;

bool SameGuid(const GUID& a, const GUID& b) {
    const unsigned char* x = reinterpret_cast<const unsigned char*>(&a);
    const unsigned char* y = reinterpret_cast<const unsigned char*>(&b);
    for (unsigned i = 0; i < sizeof(GUID); ++i)
        if (x[i] != y[i]) return false;
    return true;
}

constexpr IID kIUnknown = {0x00000000, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
constexpr IID kIClassFactory = {0x00000001, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};

// One debugger string: the prefix, the method, then the texts; cut at the buffer's end.
class DebugLine {
public:
    explicit DebugLine(const wchar_t* method) {
        Append(L"ExampleMonitor: ");
        Append(method);
    }
    DebugLine& Text(BSTR text) {
        Append(L" ");
        if (text == nullptr) return Append(L"(null)");
        unsigned length = SysStringLen(text);
        for (unsigned i = 0; i < length && m_used < kCapacity - 2; ++i) m_text[m_used++] = text[i] ? text[i] : L' ';
        return *this;
    }
    void Send() {
        m_text[m_used++] = L'\n';
        m_text[m_used] = L'\0';
        OutputDebugStringW(m_text);
    }

private:
    static constexpr unsigned kCapacity = 512;
    DebugLine& Append(const wchar_t* text) {
        while (*text && m_used < kCapacity - 2) m_text[m_used++] = *text++;
        return *this;
    }
    wchar_t m_text[kCapacity];
    unsigned m_used = 0;
};

class ExampleMonitor final : public IExtMonitor {
public:
    ExampleMonitor() { InterlockedIncrement(&g_liveObjects); }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
        if (object == nullptr) return E_POINTER;
        *object = SameGuid(iid, kIUnknown) || SameGuid(iid, IID_IExtMonitor) ? this : nullptr;
        if (*object == nullptr) return E_NOINTERFACE;
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(InterlockedIncrement(&m_references)); }
    ULONG STDMETHODCALLTYPE Release() override {
        long left = InterlockedDecrement(&m_references);
        if (left == 0) {
            DebugLine(L"Release").Send();
            InterlockedDecrement(&g_liveObjects);
            HeapFree(GetProcessHeap(), 0, this);
        }
        return static_cast<ULONG>(left);
    }
    HRESULT STDMETHODCALLTYPE Reserved3() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE Reserved4() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE Reserved5() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE Reserved6() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE Start(BSTR parmFile, BSTR parmFileOrUnknown) override {
        DebugLine(L"Start").Text(parmFile).Text(parmFileOrUnknown).Send();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Stop(BSTR executableName) override { return Notify(L"Stop", executableName); }
    HRESULT STDMETHODCALLTYPE ClassNotify(BSTR className) override { return Notify(L"ClassNotify", className); }
    HRESULT STDMETHODCALLTYPE EntryNotify(BSTR displayName) override { return Notify(L"EntryNotify", displayName); }
    HRESULT STDMETHODCALLTYPE ExitNotify(BSTR displayName) override { return Notify(L"ExitNotify", displayName); }

private:
    static HRESULT Notify(const wchar_t* method, BSTR text) {
        DebugLine(method).Text(text).Send();
        return S_OK;
    }
    volatile long m_references = 1;
};

// One factory for the module's lifetime: it is never freed, so its count only keeps COM honest.
class Factory final : public IClassFactory {
public:
    constexpr Factory() = default;  // made by the loader's image, without a runtime to construct it
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
        if (object == nullptr) return E_POINTER;
        *object = SameGuid(iid, kIUnknown) || SameGuid(iid, kIClassFactory) ? this : nullptr;
        return *object ? S_OK : E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID iid, void** object) override {
        if (object == nullptr) return E_POINTER;
        *object = nullptr;
        if (outer != nullptr) return CLASS_E_NOAGGREGATION;
        void* memory = HeapAlloc(GetProcessHeap(), 0, sizeof(ExampleMonitor));
        if (memory == nullptr) return E_OUTOFMEMORY;
        ExampleMonitor* monitor = new (memory) ExampleMonitor();
        HRESULT result = monitor->QueryInterface(iid, object);
        monitor->Release();  // the caller's reference is the one QueryInterface added
        return result;
    }
    HRESULT STDMETHODCALLTYPE LockServer(BOOL) override { return S_OK; }
};

Factory g_factory;

}  // namespace

extern "C" HRESULT __stdcall DllGetClassObject(REFCLSID classId, REFIID iid, void** object) {
    if (object == nullptr) return E_POINTER;
    *object = nullptr;
    if (!SameGuid(classId, CLSID_ExampleMonitor)) return CLASS_E_CLASSNOTAVAILABLE;
    return g_factory.QueryInterface(iid, object);
}

extern "C" HRESULT __stdcall DllCanUnloadNow() { return g_liveObjects == 0 ? S_OK : S_FALSE; }

// The compiler may emit calls to these for copies and zeroing.
extern "C" void* memcpy(void* target, const void* source, unsigned int bytes) {
    unsigned char* to = static_cast<unsigned char*>(target);
    const unsigned char* from = static_cast<const unsigned char*>(source);
    for (unsigned int i = 0; i < bytes; ++i) to[i] = from[i];
    return target;
}

extern "C" void* memset(void* target, int value, unsigned int bytes) {
    unsigned char* to = static_cast<unsigned char*>(target);
    for (unsigned int i = 0; i < bytes; ++i) to[i] = static_cast<unsigned char>(value);
    return target;
}
