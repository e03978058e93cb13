// An in-process COM server for tests: serves the monitor interface, records every
// call with its texts in a journal the tests read through exported functions, and
// fails, faults or raises in a method when armed. Freestanding Microsoft ABI: no
// headers, no runtime library.
#include "MonitorJournal.h"

typedef long HRESULT;
typedef wchar_t* BSTR;
typedef unsigned long ULONG;

struct GUID {
    unsigned long data1;
    unsigned short data2;
    unsigned short data3;
    unsigned char data4[8];
};

extern "C" {
__declspec(dllimport) void* __stdcall GetProcessHeap();
__declspec(dllimport) void* __stdcall HeapAlloc(void* heap, unsigned long flags, unsigned long bytes);
__declspec(dllimport) int __stdcall HeapFree(void* heap, unsigned long flags, void* memory);
__declspec(dllimport) long __stdcall InterlockedIncrement(volatile long* value);
__declspec(dllimport) long __stdcall InterlockedDecrement(volatile long* value);
__declspec(dllimport) unsigned long __stdcall GetCurrentThreadId();
__declspec(dllimport) void __stdcall RaiseException(unsigned long code, unsigned long flags, unsigned long count,
                                                   const unsigned long* arguments);
__declspec(dllimport) unsigned int __stdcall SysStringLen(BSTR text);
}

inline void* operator new(unsigned int, void* place) noexcept { return place; }

namespace {

constexpr HRESULT kOk = 0;
constexpr HRESULT kFalse = 1;
constexpr HRESULT kFail = static_cast<HRESULT>(0x80004005);
constexpr HRESULT kNoInterface = static_cast<HRESULT>(0x80004002);
constexpr HRESULT kNotImplemented = static_cast<HRESULT>(0x80004001);
constexpr HRESULT kClassNotAvailable = static_cast<HRESULT>(0x80040111);
constexpr HRESULT kNoAggregation = static_cast<HRESULT>(0x80040110);
constexpr HRESULT kOutOfMemory = static_cast<HRESULT>(0x8007000E);
constexpr unsigned long kMicrosoftCppException = 0xE06D7363;

constexpr GUID kIUnknown = {0x00000000, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
constexpr GUID kIClassFactory = {0x00000001, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
constexpr GUID kIExtMonitor = {0x46C071BD, 0x4AB9, 0x4CED, {0xB7, 0x2B, 0x99, 0x76, 0x37, 0x0F, 0x00, 0x7E}};
constexpr GUID kDoubleClass = {0x5B1D6C2E, 0x8F34, 0x4A7B, {0x9E, 0x21, 0x3C, 0x4D, 0x5E, 0x6F, 0x7A, 0x81}};
constexpr GUID kOtherDoubleClass = {0x5B1D6C2E, 0x8F34, 0x4A7B, {0x9E, 0x21, 0x3C, 0x4D, 0x5E, 0x6F, 0x7A, 0x82}};

constexpr int kJournalCapacity = 512;
constexpr int kKinds = MONITOR_CALL_EXIT_NOTIFY + 1;

MonitorCallRecord g_journal[kJournalCapacity];
volatile long g_journalNext = 0;
volatile long g_liveObjects = 0;
volatile long g_objectSerial = 0;
int g_actions[kKinds];

bool SameGuid(const GUID& a, const GUID& b) {
    const unsigned char* x = reinterpret_cast<const unsigned char*>(&a);
    const unsigned char* y = reinterpret_cast<const unsigned char*>(&b);
    for (unsigned i = 0; i < sizeof(GUID); ++i)
        if (x[i] != y[i]) return false;
    return true;
}

void RecordText(MonitorCallRecord& record, BSTR text) {
    int slot = record.textCount++;
    if (!text) {
        record.textLength[slot] = -1;
        return;
    }
    unsigned length = SysStringLen(text);
    record.textLength[slot] = static_cast<int>(length);
    unsigned kept = length < MONITOR_TEXT_CHARS - 1 ? length : MONITOR_TEXT_CHARS - 1;
    for (unsigned i = 0; i < kept; ++i) record.text[slot][i] = text[i];
    record.text[slot][kept] = L'\0';
}

MonitorCallRecord* Record(int kind, int object, long result, BSTR first, BSTR second, int texts) {
    long index = InterlockedIncrement(&g_journalNext) - 1;
    if (index >= kJournalCapacity) return nullptr;
    MonitorCallRecord& record = g_journal[index];
    record.kind = kind;
    record.object = object;
    record.threadId = GetCurrentThreadId();
    record.textCount = 0;
    record.result = result;
    if (texts > 0) RecordText(record, first);
    if (texts > 1) RecordText(record, second);
    return &record;
}

// What an armed method does; returns the result when it returns at all.
HRESULT Act(int kind) {
    switch (g_actions[kind]) {
        case MONITOR_ACT_FAIL: return kFail;
        // cppcheck-suppress nullPointer ; an armed method faults on purpose
        case MONITOR_ACT_ACCESS_VIOLATION: *static_cast<volatile int*>(nullptr) = kind; return kFail;
        case MONITOR_ACT_RAISE: RaiseException(kMicrosoftCppException, 1, 0, nullptr); return kFail;
        case MONITOR_ACT_DIVIDE_BY_ZERO: {
            volatile int zero = 0;
            // cppcheck-suppress zerodiv ; an armed method faults on purpose
            return kind / zero;
        }
        case MONITOR_ACT_ILLEGAL_INSTRUCTION: __builtin_trap(); return kFail;
        default: return kOk;
    }
}

// QueryInterface of an object that serves IUnknown and one interface; the caller adds
// the reference when this gives kOk.
HRESULT Query(void* self, const GUID& served, const GUID& iid, void** out) {
    if (!out) return kFail;
    bool serves = SameGuid(iid, kIUnknown) || SameGuid(iid, served);
    *out = serves ? self : nullptr;
    return serves ? kOk : kNoInterface;
}

void* Allocate(unsigned long bytes) { return HeapAlloc(GetProcessHeap(), 0, bytes); }
void Free(void* memory) { HeapFree(GetProcessHeap(), 0, memory); }

class Monitor {
public:
    Monitor() : m_references(1), m_serial(InterlockedIncrement(&g_objectSerial)) {
        InterlockedIncrement(&g_liveObjects);
    }

    virtual HRESULT __stdcall QueryInterface(const GUID& iid, void** out) {
        HRESULT result = Query(this, kIExtMonitor, iid, out);
        if (result == kOk) AddRef();
        return result;
    }
    virtual ULONG __stdcall AddRef() { return static_cast<ULONG>(InterlockedIncrement(&m_references)); }
    virtual ULONG __stdcall Release() {
        long left = InterlockedDecrement(&m_references);
        Record(MONITOR_CALL_RELEASE, m_serial, left, nullptr, nullptr, 0);
        if (left == 0) Destroy();
        return static_cast<ULONG>(left);
    }
    virtual HRESULT __stdcall Reserved3() { return Reserved(); }
    virtual HRESULT __stdcall Reserved4() { return Reserved(); }
    virtual HRESULT __stdcall Reserved5() { return Reserved(); }
    virtual HRESULT __stdcall Reserved6() { return Reserved(); }
    virtual HRESULT __stdcall Start(BSTR parmFile, BSTR parmFileOrUnknown) {
        return Call(MONITOR_CALL_START, parmFile, parmFileOrUnknown, 2);
    }
    virtual HRESULT __stdcall Stop(BSTR executable) { return Call(MONITOR_CALL_STOP, executable, nullptr, 1); }
    virtual HRESULT __stdcall ClassNotify(BSTR name) { return Call(MONITOR_CALL_CLASS_NOTIFY, name, nullptr, 1); }
    virtual HRESULT __stdcall EntryNotify(BSTR name) { return Call(MONITOR_CALL_ENTRY_NOTIFY, name, nullptr, 1); }
    virtual HRESULT __stdcall ExitNotify(BSTR name) { return Call(MONITOR_CALL_EXIT_NOTIFY, name, nullptr, 1); }

    int Serial() const { return m_serial; }
    // The factory's own reference, given up once the caller holds one; not a call
    // of the caller, so not in the journal.
    void DropCreationReference() {
        if (InterlockedDecrement(&m_references) == 0) Destroy();
    }

private:
    void Destroy() {
        InterlockedDecrement(&g_liveObjects);
        Free(this);
    }
    HRESULT Reserved() {
        Record(MONITOR_CALL_RESERVED, m_serial, kNotImplemented, nullptr, nullptr, 0);
        return kNotImplemented;
    }
    // Recorded before acting, so a call that faults is still in the journal.
    HRESULT Call(int kind, BSTR first, BSTR second, int texts) {
        MonitorCallRecord* record = Record(kind, m_serial, kOk, first, second, texts);
        HRESULT result = Act(kind);
        if (record) record->result = result;
        return result;
    }

    volatile long m_references;
    int m_serial;
};

class Factory {
public:
    Factory() : m_references(1) {}
    virtual HRESULT __stdcall QueryInterface(const GUID& iid, void** out) {
        HRESULT result = Query(this, kIClassFactory, iid, out);
        if (result == kOk) AddRef();
        return result;
    }
    virtual ULONG __stdcall AddRef() { return static_cast<ULONG>(InterlockedIncrement(&m_references)); }
    virtual ULONG __stdcall Release() {
        long left = InterlockedDecrement(&m_references);
        if (left == 0) Free(this);
        return static_cast<ULONG>(left);
    }
    virtual HRESULT __stdcall CreateInstance(void* outer, const GUID& iid, void** out) {
        if (!out) return kFail;
        *out = nullptr;
        if (outer) return kNoAggregation;
        void* memory = Allocate(sizeof(Monitor));
        if (!memory) return kOutOfMemory;
        Monitor* monitor = new (memory) Monitor();
        HRESULT result = monitor->QueryInterface(iid, out);
        Record(MONITOR_CALL_CREATE, monitor->Serial(), result, nullptr, nullptr, 0);
        monitor->DropCreationReference();
        return result;
    }
    virtual HRESULT __stdcall LockServer(int) { return kOk; }

private:
    volatile long m_references;
};

}  // namespace

extern "C" HRESULT __stdcall DllGetClassObject(const GUID& classId, const GUID& iid, void** out) {
    if (!out) return kFail;
    *out = nullptr;
    if (!SameGuid(classId, kDoubleClass) && !SameGuid(classId, kOtherDoubleClass)) return kClassNotAvailable;
    void* memory = Allocate(sizeof(Factory));
    if (!memory) return kOutOfMemory;
    Factory* factory = new (memory) Factory();
    HRESULT result = factory->QueryInterface(iid, out);
    factory->Release();
    return result;
}

// Stays loaded, so the journal outlives the objects it describes.
extern "C" HRESULT __stdcall DllCanUnloadNow() { return kFalse; }

extern "C" int MonitorJournalCount() {
    long count = g_journalNext;
    return count < kJournalCapacity ? static_cast<int>(count) : kJournalCapacity;
}

extern "C" int MonitorJournalRead(int index, MonitorCallRecord* out) {
    if (!out || index < 0 || index >= MonitorJournalCount()) return 0;
    *out = g_journal[index];
    return 1;
}

extern "C" void MonitorJournalClear() { g_journalNext = 0; }

extern "C" void MonitorArm(int kind, int action) {
    if (kind >= 0 && kind < kKinds) g_actions[kind] = action;
}

extern "C" int MonitorLiveObjects() { return static_cast<int>(g_liveObjects); }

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
