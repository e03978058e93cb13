#include "utils/FaultTranslator.h"

#include <cstddef>

namespace OrvikUtils {

namespace {

using RtlUnwindFunction = VOID(NTAPI*)(PVOID, PVOID, PEXCEPTION_RECORD, PVOID);

// A place where the library called out into foreign code, recorded on its stack. Its
// SEH registration (first, so the establisher frame is the point itself) catches what
// the foreign frames leave unhandled.
struct ForeignCallPoint {
    EXCEPTION_REGISTRATION_RECORD registration;
    void* jumpBuffer[5];  // what __builtin_setjmp keeps
};
static_assert(offsetof(ForeignCallPoint, registration) == 0, "establisher frame is the call point");

struct ThreadFaultState {
    SeTranslatorFunction translator;
    EXCEPTION_RECORD record;  // the fault being translated
    CONTEXT context;
};

thread_local ThreadFaultState t_state;

// The top two bits of a status code are its severity; both set is severity "error". The
// next bit marks a customer-defined code.
constexpr DWORD kSeverityBits = 0xC0000000;
constexpr DWORD kCustomerBit = 0x20000000;

bool IsSeverityError(DWORD code) { return (code & kSeverityBits) == kSeverityBits; }

// Status codes of severity "error" that are not customer-defined: the system's own
// faults. This leaves out C++ throws (0xE06D7363, 0x20474343), debugger output
// (0x40010006, 0x4001000A), breakpoints and single steps (0x8000000x).
bool IsHardwareFault(const EXCEPTION_RECORD& record) {
    if (record.ExceptionFlags & EXCEPTION_NONCONTINUABLE) return false;
    if (!IsSeverityError(record.ExceptionCode) || (record.ExceptionCode & kCustomerBit) != 0) return false;
    // With the guard page spent there is no stack left to unwind on.
    return record.ExceptionCode != EXCEPTION_STACK_OVERFLOW;
}

// What foreign code leaves unhandled at a call point: its faults and its own errors
// (a Microsoft C++ throw, for instance), which would otherwise end the host.
bool IsUnhandledForeignError(const EXCEPTION_RECORD& record) {
    if (record.ExceptionFlags & EXCEPTION_UNWIND) return false;
    if (!IsSeverityError(record.ExceptionCode)) return false;
    return record.ExceptionCode != EXCEPTION_STACK_OVERFLOW;
}

// NT_TIB::ExceptionList is the first word of the thread's FS segment.
static_assert(offsetof(NT_TIB, ExceptionList) == 0, "SEH chain head at fs:0");

EXCEPTION_REGISTRATION_RECORD* SehChainHead() {
    EXCEPTION_REGISTRATION_RECORD* head;
    __asm__ volatile("movl %%fs:0, %0" : "=r"(head));
    return head;
}

void SetSehChainHead(EXCEPTION_REGISTRATION_RECORD* head) {
    __asm__ volatile("movl %0, %%fs:0" : : "r"(head) : "memory");
}

LONG CALLBACK OwnFaultHandler(EXCEPTION_POINTERS* info);

// The process-wide part: the TLS slot that finds a thread's state without allocating,
// the vectored handler, and the address range of this module's own (DWARF) code.
class CFaultDispatch {
public:
    CFaultDispatch() {
        m_slot = ::TlsAlloc();
        HMODULE self = nullptr;
        if (::GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                                 reinterpret_cast<LPCWSTR>(&OwnFaultHandler), &self)) {
            auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(self);
            auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(reinterpret_cast<const BYTE*>(self) + dos->e_lfanew);
            m_ownBegin = reinterpret_cast<uintptr_t>(self);
            m_ownEnd = m_ownBegin + nt->OptionalHeader.SizeOfImage;
        }
        m_handler = ::AddVectoredExceptionHandler(1, OwnFaultHandler);
    }
    ~CFaultDispatch() {
        if (m_handler) ::RemoveVectoredExceptionHandler(m_handler);
        if (m_slot != TLS_OUT_OF_INDEXES) ::TlsFree(m_slot);
    }
    CFaultDispatch(const CFaultDispatch&) = delete;
    CFaultDispatch& operator=(const CFaultDispatch&) = delete;

    // TlsGetValue clears the last error; the faulting thread must not see that.
    ThreadFaultState* CurrentState() const {
        if (m_slot == TLS_OUT_OF_INDEXES) return nullptr;
        DWORD lastError = ::GetLastError();
        auto* state = static_cast<ThreadFaultState*>(::TlsGetValue(m_slot));
        ::SetLastError(lastError);
        return state;
    }
    ThreadFaultState& EnsureState() const {
        ThreadFaultState* state = CurrentState();
        if (state) return *state;
        if (m_slot != TLS_OUT_OF_INDEXES) {
            DWORD lastError = ::GetLastError();
            ::TlsSetValue(m_slot, &t_state);
            ::SetLastError(lastError);
        }
        return t_state;
    }
    // The thread's translator, or null when none is installed.
    ThreadFaultState* TranslatingState() const {
        ThreadFaultState* state = CurrentState();
        return state && state->translator ? state : nullptr;
    }
    bool IsOwnCode(uintptr_t address) const { return address >= m_ownBegin && address < m_ownEnd; }

private:
    DWORD m_slot = TLS_OUT_OF_INDEXES;
    PVOID m_handler = nullptr;
    uintptr_t m_ownBegin = 0;
    uintptr_t m_ownEnd = 0;
};

CFaultDispatch& Dispatch() {
    static CFaultDispatch dispatch;
    return dispatch;
}

}  // namespace

// Entered instead of the faulting instruction, as if called from it. The two names are
// fixed so the trampoline below can jump between them.
extern "C" void OwnFaultTrampoline() __asm__("orvik_own_fault_trampoline");
extern "C" [[noreturn]] void RaiseTranslatedFault() __asm__("orvik_raise_translated_fault");

// RtlUnwind may change every register but ESP; the caller's are kept here.
extern "C" void CallRtlUnwind(void* targetFrame, EXCEPTION_RECORD* record, RtlUnwindFunction unwind);

namespace {

[[noreturn]] void RaisePendingFault(ThreadFaultState& state) {
    EXCEPTION_POINTERS pointers{&state.record, &state.context};
    state.translator(state.record.ExceptionCode, &pointers);
    // The translator did not throw: hand the fault to the system's ordinary handling
    // (raised non-continuable, which the handlers let pass).
    ::RaiseException(state.record.ExceptionCode, EXCEPTION_NONCONTINUABLE, state.record.NumberParameters,
                     state.record.ExceptionInformation);
    ::ExitProcess(state.record.ExceptionCode);
}

void SaveFault(ThreadFaultState& state, const EXCEPTION_RECORD& record, const CONTEXT& context) {
    state.record = record;
    state.record.ExceptionRecord = nullptr;
    state.context = context;
}

// Faults in this module's own code: the thread continues in the trampoline, which
// pushes EAX as the return address, one byte into the faulting instruction, so that
// the unwinder finds that instruction's call-site entry.
LONG CALLBACK OwnFaultHandler(EXCEPTION_POINTERS* info) {
    if (!IsHardwareFault(*info->ExceptionRecord)) return EXCEPTION_CONTINUE_SEARCH;
    CONTEXT& context = *info->ContextRecord;
    if (!Dispatch().IsOwnCode(context.Eip)) return EXCEPTION_CONTINUE_SEARCH;
    ThreadFaultState* state = Dispatch().TranslatingState();
    if (!state) return EXCEPTION_CONTINUE_SEARCH;
    SaveFault(*state, *info->ExceptionRecord, context);
    context.Eax = context.Eip + 1;
    context.Eip = reinterpret_cast<DWORD>(&OwnFaultTrampoline);
    return EXCEPTION_CONTINUE_EXECUTION;
}

// Reached when the foreign frames above a call point did not handle an error: they
// are unwound (their own unwind handlers run) and the thread resumes at the call point.
extern "C" EXCEPTION_DISPOSITION __cdecl ForeignCallHandler(EXCEPTION_RECORD* record, void* frame, CONTEXT* context,
                                                            void*) {
    if (!IsUnhandledForeignError(*record)) return ExceptionContinueSearch;
    ThreadFaultState* state = Dispatch().TranslatingState();
    if (!state) return ExceptionContinueSearch;
    SaveFault(*state, *record, *context);
    CallRtlUnwind(frame, record, &::RtlUnwind);
    auto* point = static_cast<ForeignCallPoint*>(frame);
    SetSehChainHead(point->registration.Next);
    __builtin_longjmp(point->jumpBuffer, 1);
}

// Keeps the thread's SEH chain right on every way out of a call.
class CForeignCallRegistration {
public:
    explicit CForeignCallRegistration(ForeignCallPoint& point) : m_point(point) {
        m_point.registration.Next = SehChainHead();
        m_point.registration.Handler = reinterpret_cast<PEXCEPTION_ROUTINE>(&ForeignCallHandler);
        SetSehChainHead(&m_point.registration);
    }
    CForeignCallRegistration(const CForeignCallRegistration&) = delete;
    CForeignCallRegistration& operator=(const CForeignCallRegistration&) = delete;
    ~CForeignCallRegistration() { SetSehChainHead(m_point.registration.Next); }

private:
    ForeignCallPoint& m_point;
};

}  // namespace

extern "C" __attribute__((naked)) void OwnFaultTrampoline() {
    __asm__("pushl %eax\n\tjmp orvik_raise_translated_fault");
}

extern "C" void RaiseTranslatedFault() { RaisePendingFault(*Dispatch().CurrentState()); }

extern "C" __attribute__((naked)) void CallRtlUnwind(void*, EXCEPTION_RECORD*, RtlUnwindFunction) {
    __asm__(
        "pushl %ebp\n\t"
        "pushl %ebx\n\t"
        "pushl %esi\n\t"
        "pushl %edi\n\t"
        "pushl $0\n\t"        // return value
        "pushl 28(%esp)\n\t"  // exception record
        "pushl $1f\n\t"       // target address
        "pushl 32(%esp)\n\t"  // target frame
        "call *44(%esp)\n"    // RtlUnwind, stdcall: pops its four arguments
        "1:\n\t"
        "popl %edi\n\t"
        "popl %esi\n\t"
        "popl %ebx\n\t"
        "popl %ebp\n\t"
        "ret");
}

SeTranslatorFunction SetSeTranslator(SeTranslatorFunction translator) {
    ThreadFaultState& state = Dispatch().EnsureState();
    SeTranslatorFunction previous = state.translator;
    state.translator = translator;
    return previous;
}

namespace detail {

__attribute__((noinline)) void CallForeignErased(void (*invoke)(void*), void* callable) {
    // The resume arrives with other register values. Claiming to clobber every
    // call-saved register makes the prologue save them and the unwind data find them
    // there, so the caller's values come back on both ways out.
    __asm__ volatile("" : : : "ebx", "esi", "edi", "memory");
    Dispatch();  // the handlers exist before any foreign code runs
    ForeignCallPoint point;
    CForeignCallRegistration registration(point);
    if (__builtin_setjmp(point.jumpBuffer) != 0) {
        // Resumed here after an error in the foreign code: throw it from our own frame.
        RaisePendingFault(*Dispatch().CurrentState());
    }
    invoke(callable);
}

}  // namespace detail

}  // namespace OrvikUtils
