// An in-process COM server for tests: serves the monitor interface, records every
// call with its texts in a journal the tests read through exported functions, and
// fails, faults or raises in a method when armed. Freestanding Microsoft ABI: no SDK
// headers, no runtime library (the system declarations and the little runtime are the
// reference device library's).
#include "ComObject.h"
#include "MonitorJournal.h"
#include "devices/Win32Api.h"

using Win32::BSTR;
using Win32::GUID;
using Win32::HRESULT;

// Lets Factory and DllGetClassObject construct objects in memory that Allocate has already
// obtained. The size parameter is unsigned int because that is size_t in this 32-bit ABI.
inline void* operator new(unsigned int, void* place) noexcept { return place; }

namespace {

constexpr unsigned long kMicrosoftCppException = 0xE06D7363;

constexpr GUID kIClassFactory = {0x00000001, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
constexpr GUID kIExtMonitor = {0x46C071BD, 0x4AB9, 0x4CED, {0xB7, 0x2B, 0x99, 0x76, 0x37, 0x0F, 0x00, 0x7E}};
constexpr GUID kDoubleClass = {0x5B1D6C2E, 0x8F34, 0x4A7B, {0x9E, 0x21, 0x3C, 0x4D, 0x5E, 0x6F, 0x7A, 0x81}};
constexpr GUID kOtherDoubleClass = {0x5B1D6C2E, 0x8F34, 0x4A7B, {0x9E, 0x21, 0x3C, 0x4D, 0x5E, 0x6F, 0x7A, 0x82}};

constexpr int kJournalCapacity = 512;
// Twelve entries, indexed by interface slot 0 to 11. MONITOR_CALL_CREATE is 100 and lies outside,
// so object creation cannot be armed.
constexpr int kKinds = MONITOR_CALL_EXIT_NOTIFY + 1;

MonitorCallRecord g_journal[kJournalCapacity];
// The next free index. It keeps rising once the journal is full, so readers have to clamp it to
// kJournalCapacity.
volatile long g_journalNext = 0;
volatile long g_liveObjects = 0;
volatile long g_objectSerial = 0;
int g_actions[kKinds];

// Claims the record's next text slot. A null BSTR gets length -1 and leaves the characters
// untouched, so a reader must check the length first; an empty BSTR gets length 0 and an empty
// string.
void RecordText(MonitorCallRecord& record, BSTR text) {
    int slot = record.textCount++;
    if (!text) {
        record.textLength[slot] = -1;
        return;
    }
    unsigned length = Win32::SysStringLen(text);
    record.textLength[slot] = static_cast<int>(length);
    // One place is kept for the terminator: a text of 200 characters is stored as its first 127,
    // while textLength still says 200.
    unsigned kept = length < MONITOR_TEXT_CHARS - 1 ? length : MONITOR_TEXT_CHARS - 1;
    for (unsigned i = 0; i < kept; ++i) record.text[slot][i] = text[i];
    record.text[slot][kept] = L'\0';
}

MonitorCallRecord* Record(int kind, int object, long result, BSTR first, BSTR second, int texts) {
    // The increment returns the new value, so the first call gets index 0 and two threads calling
    // at once get different records.
    long index = Win32::InterlockedIncrement(&g_journalNext) - 1;
    // With 512 records taken, further calls are dropped and the caller gets null.
    if (index >= kJournalCapacity) return nullptr;
    MonitorCallRecord& record = g_journal[index];
    record.kind = kind;
    record.object = object;
    record.threadId = Win32::GetCurrentThreadId();
    record.textCount = 0;
    record.result = result;
    if (texts > 0) RecordText(record, first);
    if (texts > 1) RecordText(record, second);
    return &record;
}

// What an armed method does; returns the result when it returns at all.
HRESULT Act(int kind) {
    switch (g_actions[kind]) {
        case MONITOR_ACT_FAIL: return Win32::E_FAIL_RESULT;
        case MONITOR_ACT_ACCESS_VIOLATION:
            // cppcheck-suppress nullPointer ; an armed method faults on purpose
            *static_cast<volatile int*>(nullptr) = kind;
            return Win32::E_FAIL_RESULT;
        case MONITOR_ACT_RAISE:
            // Flag 1 makes the exception noncontinuable, so no handler can resume behind the
            // raise. It carries no arguments; the code alone marks it as a C++ exception.
            Win32::RaiseException(kMicrosoftCppException, 1, 0, nullptr);
            return Win32::E_FAIL_RESULT;
        case MONITOR_ACT_DIVIDE_BY_ZERO: {
            // Volatile hides the zero from the compiler, which leaves the division to fault at run
            // time.
            volatile int zero = 0;
            // cppcheck-suppress zerodiv ; an armed method faults on purpose
            return kind / zero;
        }
        case MONITOR_ACT_ILLEGAL_INSTRUCTION: __builtin_trap(); return Win32::E_FAIL_RESULT;
        default: return Win32::S_OK_RESULT;
    }
}

void* Allocate(unsigned long bytes) { return Win32::HeapAlloc(Win32::GetProcessHeap(), 0, bytes); }
void Free(void* memory) { Win32::HeapFree(Win32::GetProcessHeap(), 0, memory); }

class Monitor : public ComObject<Monitor, kIExtMonitor> {
public:
    Monitor() : m_serial(Win32::InterlockedIncrement(&g_objectSerial)) { Win32::InterlockedIncrement(&g_liveObjects); }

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
    void DropCreationReference() { DropReference(); }

    // ComObject::Release calls this before OnLastRelease, so the final Release is journaled with
    // result 0 while m_serial can still be read.
    void OnRelease(long left) { Record(MONITOR_CALL_RELEASE, m_serial, left, nullptr, nullptr, 0); }
    // Replaces the base's default through self(), without a virtual call. The object's memory is
    // gone afterwards, so nothing may touch a member after this.
    void OnLastRelease() {
        Win32::InterlockedDecrement(&g_liveObjects);
        Free(this);
    }

private:
    HRESULT Reserved() {
        Record(MONITOR_CALL_RESERVED, m_serial, Win32::E_NOTIMPL_RESULT, nullptr, nullptr, 0);
        return Win32::E_NOTIMPL_RESULT;
    }
    // Recorded before acting, so a call that faults is still in the journal.
    HRESULT Call(int kind, BSTR first, BSTR second, int texts) {
        // S_OK is provisional and is replaced once Act returns. A call that faults or raises
        // therefore stays in the journal with S_OK.
        MonitorCallRecord* record = Record(kind, m_serial, Win32::S_OK_RESULT, first, second, texts);
        HRESULT result = Act(kind);
        if (record) record->result = result;
        return result;
    }

    int m_serial;
};

class Factory : public ComObject<Factory, kIClassFactory> {
public:
    virtual HRESULT __stdcall CreateInstance(void* outer, const GUID& iid, void** out) {
        if (!out) return Win32::E_FAIL_RESULT;
        *out = nullptr;
        if (outer) return Win32::CLASS_E_NOAGGREGATION_RESULT;
        void* memory = Allocate(sizeof(Monitor));
        if (!memory) return Win32::E_OUTOFMEMORY_RESULT;
        // The new object starts with one reference. A successful QueryInterface makes it two and
        // dropping the creation reference leaves the caller's one; after a failed one the drop
        // reaches zero and frees the object.
        Monitor* monitor = new (memory) Monitor();
        HRESULT result = monitor->QueryInterface(iid, out);
        // Has to come before the drop, which frees the monitor when QueryInterface failed, and
        // Serial() reads from it. The failed creation is journaled too, with its error.
        Record(MONITOR_CALL_CREATE, monitor->Serial(), result, nullptr, nullptr, 0);
        monitor->DropCreationReference();
        return result;
    }
    virtual HRESULT __stdcall LockServer(int) { return Win32::S_OK_RESULT; }
};

}  // namespace

extern "C" HRESULT __stdcall DllGetClassObject(const GUID& classId, const GUID& iid, void** out) {
    if (!out) return Win32::E_FAIL_RESULT;
    *out = nullptr;
    if (!SameGuid(classId, kDoubleClass) && !SameGuid(classId, kOtherDoubleClass)) {
        return Win32::CLASS_E_CLASSNOTAVAILABLE_RESULT;
    }
    void* memory = Allocate(sizeof(Factory));
    if (!memory) return Win32::E_OUTOFMEMORY_RESULT;
    Factory* factory = new (memory) Factory();
    HRESULT result = factory->QueryInterface(iid, out);
    // An ordinary Release is enough here: Factory keeps the base's empty OnRelease, so nothing
    // reaches the journal. If QueryInterface failed, this frees the factory.
    factory->Release();
    return result;
}

// Stays loaded, so the journal outlives the objects it describes.
extern "C" HRESULT __stdcall DllCanUnloadNow() { return Win32::S_FALSE_RESULT; }

extern "C" int MonitorJournalCount() {
    long count = g_journalNext;
    return count < kJournalCapacity ? static_cast<int>(count) : kJournalCapacity;
}

extern "C" int MonitorJournalRead(int index, MonitorCallRecord* out) {
    if (!out || index < 0 || index >= MonitorJournalCount()) return 0;
    *out = g_journal[index];
    return 1;
}

// Resets the index alone. Armed actions, serials and the live count carry over to the next test.
extern "C" void MonitorJournalClear() { g_journalNext = 0; }

// Kinds outside 0 to 11 are ignored. Arming 0 to 3 is accepted but changes nothing, because Act is
// consulted just for Start, Stop and the three notifications.
extern "C" void MonitorArm(int kind, int action) {
    if (kind >= 0 && kind < kKinds) g_actions[kind] = action;
}

extern "C" int MonitorLiveObjects() { return static_cast<int>(g_liveObjects); }
