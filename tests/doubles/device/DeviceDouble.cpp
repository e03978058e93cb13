// A scriptable stand-in for the device-I/O library trelwin32.dll, built by clang in the
// Microsoft ABI with genuine C++ virtual inheritance from include/kavrel/Kavrel.h. It
// records every call (the journal), answers as scripted and counts live objects, so
// tests can see exactly what trelwinfax32.dll asked of the device.
// Freestanding: no CRT; the system functions come from devices/Win32Api.h.
#define KAVREL_NO_IMPORT
#define KAVREL_DEVICE_EXPORTS
#include "kavrel/Kavrel.h"
#include "DeviceDouble.h"

#include "devices/Win32Api.h"

// The memory primitives, the pure-call trap and operator delete come from the device
// library's runtime (devices/DeviceRuntime.cpp, built in); new memory here starts zeroed.
extern "C" void* __cdecl memset(void* target, int value, unsigned int count);

void* operator new(unsigned int bytes) {
    return Win32::HeapAlloc(Win32::GetProcessHeap(), Win32::HEAP_ZERO_MEMORY_FLAG, bytes);
}

// The special members a user of Kavrel.h gets from the DLL, built in here.
#include "KavrelSpecialMembers.h"

namespace {

using Kavrel::HRESULT_T;

constexpr unsigned int kJournalCapacity = 16384;
constexpr unsigned int kQueueCapacity = 64;
constexpr unsigned int kMaxObjects = 4096;
constexpr unsigned int kPortNameCapacity = 256;
constexpr unsigned int kObjectMagic = 0x4B56444Fu;

// Initialised at process attach, before g_state exists; it guards everything in g_state.
Win32::CRITICAL_SECTION g_lock;

class Lock {
public:
    Lock() { Win32::EnterCriticalSection(&g_lock); }
    ~Lock() { Win32::LeaveCriticalSection(&g_lock); }
};

// Results waiting for the next calls of one operation.
struct ResultQueue {
    int results[kQueueCapacity];
    unsigned int head;
    unsigned int count;

    // An empty queue leaves *result untouched, so callers set their default before the call.
    bool Pop(int* result) {
        if (count == 0) return false;
        *result = results[head];
        head = (head + 1) % kQueueCapacity;
        --count;
        return true;
    }
    void Push(int result) {
        // A full queue drops the new result and keeps the 64 that are waiting.
        if (count == kQueueCapacity) return;
        // The ring wraps: with head 62 and count 3 the next result goes to (62 + 3) % 64 = 1.
        results[(head + count) % kQueueCapacity] = result;
        ++count;
    }
};

// Queue keys: one per operation, and CreateStream per selector.
constexpr unsigned int kQueueKeys = DEVICE_OTHER + 2;
// DEVICE_OTHER is 12, so CreateStream with selector 1 uses key 13, and its other selectors share
// key 2. An op beyond the table falls to key 0, which belongs to no operation.
unsigned int QueueKey(unsigned int op, unsigned int selector) {
    if (op == DEVICE_CREATE_STREAM && selector == 1) return DEVICE_OTHER + 1;
    return op < kQueueKeys ? op : 0;
}

// All scripted and recorded state sits in one plain block, so a reset can clear it with a single
// memset. A new member must therefore be valid when zeroed or be set in ResetState.
struct State {
    DeviceCall journal[kJournalCapacity];
    unsigned int calls;
    ResultQueue queues[kQueueKeys];
    unsigned int pendingBytes;
    unsigned int alwaysData;
    unsigned int queryLastError;
    unsigned int nextId;
    // Indexed by DeviceObjectKind, whose values are 1 and 2; slot 0 is unused.
    int live[3];
    wchar_t portNames[kMaxObjects][kPortNameCapacity];
    unsigned int portNameLengths[kMaxObjects];
};
State* g_state;

// The scripted result of an operation, or success.
int NextResult(unsigned int op, unsigned int selector = 0) {
    // 0 stands when nothing is queued, which makes unscripted calls succeed. The caller holds the
    // lock.
    int result = 0;
    g_state->queues[QueueKey(op, selector)].Pop(&result);
    return result;
}

// Returns a reference into the journal, for the caller to complete under the lock. Once 16384
// calls are recorded, further ones share the overflow entry: callers can still write their fields,
// but the journal and its count no longer change.
DeviceCall& Record(unsigned int op) {
    static DeviceCall overflow;
    if (g_state->calls >= kJournalCapacity) return overflow;
    DeviceCall& call = g_state->journal[g_state->calls++];
    call = DeviceCall{};
    call.op = op;
    call.threadId = Win32::GetCurrentThreadId();
    return call;
}

unsigned int Pointer(const void* pointer) {
    return static_cast<unsigned int>(reinterpret_cast<unsigned long>(pointer));
}

// What every double object shares: identity, kind, and the IDisposable operations.
template <typename Interface, unsigned int Kind>
class Disposable : public Interface {
public:
    // Changes g_state without locking, so objects must be made while the caller holds the lock.
    // Ids start at 1 after a reset, which leaves 0 to mean no object.
    Disposable() : m_magic(kObjectMagic), m_id(++g_state->nextId), m_disposed(false) { ++g_state->live[Kind]; }

    unsigned int Id() const { return m_id; }

    HRESULT_T GetObjectId(unsigned long* id) override {
        Lock lock;
        // 100 is the number that identifies this operation in arg0; the other operations journaled
        // as DEVICE_OTHER have their own.
        Begin(DEVICE_OTHER).arg0 = 100;
        if (id) *id = m_id;
        return 0;
    }
    HRESULT_T GetDescription(wchar_t*, unsigned long) override { return Unused(101); }
    // Marks the object and lowers the live count, but does not free the memory, so a late call on
    // a disposed object still reaches it and is journaled. The first Dispose is recorded with
    // thisValid 1, because Begin runs before the mark is set; a second one gets 0 and leaves the
    // count alone.
    void Dispose() override {
        Lock lock;
        Begin(DEVICE_DISPOSE);
        if (!m_disposed) {
            m_disposed = true;
            --g_state->live[Kind];
        }
    }
    bool IsDisposed() override {
        Lock lock;
        Begin(DEVICE_OTHER).arg0 = 103;
        return m_disposed;
    }

protected:
    // Journals a call on this object; call with the lock held.
    DeviceCall& Begin(unsigned int op) {
        DeviceCall& call = Record(op);
        call.objectId = m_id;
        call.objectKind = Kind;
        call.thisValid = (m_magic == kObjectMagic && !m_disposed) ? 1 : 0;
        // The cast gives the Interface pointer that callers were handed, so this value can be
        // matched with the createdPointer of the call that made the object.
        call.thisPointer = Pointer(static_cast<Interface*>(this));
        return call;
    }
    // Takes the lock itself, so it must be called without a Begin reference in use. The slot
    // number ends up in arg0.
    HRESULT_T Unused(unsigned int slot) {
        Lock lock;
        DeviceCall& call = Begin(DEVICE_OTHER);
        call.arg0 = slot;
        call.result = Win32::E_NOTIMPL_RESULT;
        return Win32::E_NOTIMPL_RESULT;
    }

private:
    unsigned int m_magic;
    unsigned int m_id;
    bool m_disposed;
};

class FakeStream final : public Disposable<Kavrel::Stream, DEVICE_KIND_STREAM> {
public:
    HRESULT_T Open() override {
        Lock lock;
        DeviceCall& call = Begin(DEVICE_OPEN);
        return call.result = NextResult(DEVICE_OPEN);
    }
    HRESULT_T Write(const void* buffer, unsigned long length, unsigned long* written) override {
        Lock lock;
        DeviceCall& call = Begin(DEVICE_WRITE);
        call.arg0 = length;
        call.bufferPointer = Pointer(buffer);
        call.result = NextResult(DEVICE_WRITE);
        // A failed write still reports a count, so callers must not trust it.
        if (written) *written = length;
        return call.result;
    }
    unsigned long QueryAvailable() override {
        unsigned int lastError;
        unsigned long available;
        {
            Lock lock;
            DeviceCall& call = Begin(DEVICE_QUERY_AVAILABLE);
            // 0x7FFFFFFF is the largest count that stays positive in the journal's int result.
            available = g_state->alwaysData ? 0x7FFFFFFFu : g_state->pendingBytes;
            call.result = static_cast<int>(available);
            lastError = g_state->queryLastError;
        }
        // Set after the inner block has released the lock, so that no system call comes between
        // this and the return and replaces the value. With 0 the thread's last error is left as it
        // was.
        if (lastError != 0) Win32::SetLastError(lastError);
        return available;
    }
    HRESULT_T Read(void* buffer, unsigned long capacity, unsigned long* received) override {
        Lock lock;
        DeviceCall& call = Begin(DEVICE_READ);
        call.arg0 = capacity;
        call.bufferPointer = Pointer(buffer);
        call.result = NextResult(DEVICE_READ);
        // A failed read still reports the full capacity, although it fills nothing and uses up no
        // pending bytes.
        unsigned long delivered = capacity;
        if (call.result == 0 && !g_state->alwaysData) {
            // With 10 bytes pending and a capacity of 4, successive reads deliver 4, 4 and 2, then
            // succeed with 0.
            delivered = g_state->pendingBytes < capacity ? g_state->pendingBytes : capacity;
            g_state->pendingBytes -= delivered;
        }
        if (call.result == 0 && buffer) memset(buffer, DEVICE_READ_FILL, delivered);
        if (received) *received = delivered;
        return call.result;
    }
    HRESULT_T Close() override { return Unused(5); }
    HRESULT_T Flush() override { return Unused(6); }
    unsigned long GetTimeoutA() override { return static_cast<unsigned long>(Unused(7)); }
    HRESULT_T SetTimeoutA(unsigned long value) override { return SetTimeout(DEVICE_SET_TIMEOUT_A, &m_timeoutA, value); }
    unsigned long GetTimeoutB() override {
        Lock lock;
        DeviceCall& call = Begin(DEVICE_GET_TIMEOUT_B);
        int scripted = 0;
        // Pops directly instead of calling NextResult, because a queued 0 must be told apart from
        // an empty queue: the first is reported as the timeout, the second falls back to the value
        // last set.
        const bool isScripted = g_state->queues[QueueKey(DEVICE_GET_TIMEOUT_B, 0)].Pop(&scripted);
        const unsigned long value = isScripted ? static_cast<unsigned long>(scripted) : m_timeoutB;
        call.result = static_cast<int>(value);
        return value;
    }
    HRESULT_T SetTimeoutB(unsigned long value) override { return SetTimeout(DEVICE_SET_TIMEOUT_B, &m_timeoutB, value); }
    unsigned long GetTimeoutC() override { return static_cast<unsigned long>(Unused(11)); }
    HRESULT_T SetTimeoutC(unsigned long value) override { return SetTimeout(DEVICE_SET_TIMEOUT_C, &m_timeoutC, value); }

private:
    HRESULT_T SetTimeout(unsigned int op, unsigned long* slot, unsigned long value) {
        Lock lock;
        Begin(op).arg0 = value;
        *slot = value;
        return 0;
    }

    unsigned long m_timeoutA = 0;
    unsigned long m_timeoutB = 0;
    unsigned long m_timeoutC = 0;
};

class FakeAddress final : public Disposable<Kavrel::Address, DEVICE_KIND_ADDRESS> {
public:
    HRESULT_T GetPortName(wchar_t*, unsigned long) override { return Unused(1); }
    HRESULT_T CreateStream(unsigned long selector, Kavrel::Stream** stream) override {
        Lock lock;
        DeviceCall& call = Begin(DEVICE_CREATE_STREAM);
        call.arg0 = selector;
        // The selector chooses the queue, so a test can fail one kind of stream and let the other
        // succeed. On failure *stream is not written.
        call.result = NextResult(DEVICE_CREATE_STREAM, selector);
        if (call.result == 0 && stream) {
            FakeStream* made = new FakeStream();
            *stream = made;
            call.createdId = made->Id();
            call.createdPointer = Pointer(static_cast<Kavrel::Stream*>(made));
        }
        return call.result;
    }
    HRESULT_T CreateNotifier(Kavrel::Notifier**) override { return Unused(3); }
    HRESULT_T CreateHTTPRequest(Kavrel::HTTPRequest**) override { return Unused(4); }
    HRESULT_T CreateMIBConnection(Kavrel::MIBConnection**) override { return Unused(5); }
    // Unused returns E_NOTIMPL, which is not 0, so the answer is false.
    bool IsReachable() override { return Unused(6) == 0; }
    HRESULT_T Resolve() override { return Unused(7); }
};

// Stores the full length next to a copy cut to 255 characters: a name of 300 keeps its first 255
// and the length 300. A null name is kept as an empty one, and ids from 4096 on get no entry.
void KeepPortName(unsigned int id, const wchar_t* portName) {
    if (id >= kMaxObjects) return;
    unsigned int length = 0;
    while (portName && portName[length]) ++length;
    g_state->portNameLengths[id] = length;
    unsigned int kept = length < kPortNameCapacity - 1 ? length : kPortNameCapacity - 1;
    for (unsigned int i = 0; i < kept; ++i) g_state->portNames[id][i] = portName[i];
    g_state->portNames[id][kept] = 0;
}

// The length 0xFFFFFFFF marks an id without a name, since 0 is a valid length. Ids start again at
// 1 and live counts at 0, so dispose of older objects before a reset: disposing of one afterwards
// would take its count to -1.
void ResetState() {
    memset(g_state, 0, sizeof(State));
    for (unsigned int id = 0; id < kMaxObjects; ++id) g_state->portNameLengths[id] = 0xFFFFFFFFu;
}

}  // namespace

extern "C" Kavrel::Address* __cdecl CreateAddressFromPortName(const wchar_t* portName) {
    Lock lock;
    DeviceCall& call = Record(DEVICE_CREATE_ADDRESS);
    call.result = NextResult(DEVICE_CREATE_ADDRESS);
    // Any non-zero scripted result makes the address null. The call is in the journal all the
    // same, with createdId 0.
    if (call.result != 0) return nullptr;
    FakeAddress* made = new FakeAddress();
    KeepPortName(made->Id(), portName);
    call.createdId = made->Id();
    call.createdPointer = Pointer(static_cast<Kavrel::Address*>(made));
    return made;
}

extern "C" __declspec(dllexport) void __cdecl DeviceReset() {
    Lock lock;
    ResetState();
}
extern "C" __declspec(dllexport) void __cdecl DeviceQueueResult(unsigned int op, unsigned int selector, int result) {
    Lock lock;
    g_state->queues[QueueKey(op, selector)].Push(result);
}
extern "C" __declspec(dllexport) void __cdecl DeviceSetPendingBytes(unsigned int count) {
    Lock lock;
    g_state->pendingBytes = count;
}
extern "C" __declspec(dllexport) void __cdecl DeviceSetAlwaysData(unsigned int on) {
    Lock lock;
    g_state->alwaysData = on;
}
extern "C" __declspec(dllexport) void __cdecl DeviceSetQueryLastError(unsigned int code) {
    Lock lock;
    g_state->queryLastError = code;
}
extern "C" __declspec(dllexport) unsigned int __cdecl DeviceCallCount() {
    Lock lock;
    return g_state->calls;
}
extern "C" __declspec(dllexport) unsigned int __cdecl DeviceGetCall(unsigned int index, DeviceCall* call) {
    Lock lock;
    if (index >= g_state->calls || index >= kJournalCapacity || !call) return 0;
    *call = g_state->journal[index];
    return 1;
}
extern "C" __declspec(dllexport) unsigned int __cdecl DevicePortName(unsigned int addressId, wchar_t* buffer,
                                                                     unsigned int capacity) {
    Lock lock;
    if (addressId >= kMaxObjects || g_state->portNameLengths[addressId] == 0xFFFFFFFFu) return 0xFFFFFFFFu;
    if (buffer && capacity > 0) {
        unsigned int i = 0;
        for (; i + 1 < capacity && g_state->portNames[addressId][i]; ++i) buffer[i] = g_state->portNames[addressId][i];
        buffer[i] = 0;
    }
    return g_state->portNameLengths[addressId];
}
extern "C" __declspec(dllexport) int __cdecl DeviceLiveObjects(unsigned int kind) {
    Lock lock;
    return kind < 3 ? g_state->live[kind] : 0;
}

extern "C" int __stdcall DeviceDoubleEntry(void*, unsigned long reason, void*) {
    constexpr unsigned long kProcessAttach = 1;
    constexpr unsigned long kProcessDetach = 0;
    if (reason == kProcessAttach) {
        Win32::InitializeCriticalSection(&g_lock);
        g_state =
            static_cast<State*>(Win32::HeapAlloc(Win32::GetProcessHeap(), Win32::HEAP_ZERO_MEMORY_FLAG, sizeof(State)));
        if (!g_state) return 0;
        ResetState();
    } else if (reason == kProcessDetach) {
        Win32::HeapFree(Win32::GetProcessHeap(), 0, g_state);
        Win32::DeleteCriticalSection(&g_lock);
    }
    return 1;
}
