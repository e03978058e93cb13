#include "utils/FaultTranslator.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <string>
#include <thread>

#include "tests/support/ModuleExport.h"
#include "utils/Win32Exception.h"

using OrvikUtils::CAccessViolation;
using OrvikUtils::CallForeign;
using OrvikUtils::CSeTranslatorScope;
using OrvikUtils::CWin32Exception;
using OrvikUtils::LiveWin32ExceptionCount;
using OrvikUtils::SetSeTranslator;
using OrvikUtils::TranslateStructuredException;

namespace {

constexpr DWORD kIllegalInstruction = 0xC000001D;
constexpr DWORD kPrivilegedInstruction = 0xC0000096;

// One reserved, never committed page: every access to it faults.
volatile int* UnmappedAddress() {
    static void* page = ::VirtualAlloc(nullptr, 4096, MEM_RESERVE, PAGE_NOACCESS);
    return static_cast<volatile int*>(page);
}

// Results go to a volatile sink, so that no faulting operation is optimised away.
volatile int g_sink;

// cppcheck-suppress zerodiv ; dividing by zero is the fault these tests raise
__attribute__((noipa)) void DivideBy(volatile int divisor) { g_sink = 1000 / divisor; }
__attribute__((noipa)) void ReadUnmapped() { g_sink = *UnmappedAddress(); }
__attribute__((noipa)) void WriteUnmapped() { *UnmappedAddress() = 7; }
__attribute__((noipa)) void IllegalInstruction() { __asm__ volatile("ud2"); }
__attribute__((noipa)) void PrivilegedInstruction() { __asm__ volatile("hlt"); }

// What a handler saw of a translated fault.
struct Caught {
    bool translated = false;
    bool accessViolation = false;
    DWORD code = 0;
    std::wstring description;
    const void* address = nullptr;
    bool write = false;
    uintptr_t dataAddress = 0;
    std::string what;
};

Caught RunTranslated(const std::function<void()>& body) {
    Caught caught;
    CSeTranslatorScope translator;
    try {
        body();
    } catch (const CWin32Exception& fault) {
        caught.translated = true;
        caught.code = fault.Code();
        caught.description = fault.GetDescription();
        caught.address = fault.Address();
        caught.what = fault.what();
        if (auto* violation = dynamic_cast<const CAccessViolation*>(&fault)) {
            caught.accessViolation = true;
            caught.write = violation->IsWrite();
            caught.dataAddress = violation->DataAddress();
        }
    }
    return caught;
}

struct FaultCase {
    const char* name;
    std::function<void()> body;
    DWORD code;
    const wchar_t* description;
    bool accessViolation;
    bool write;
};

const FaultCase kFaultCases[] = {
    {"division by zero", [] { DivideBy(0); }, EXCEPTION_INT_DIVIDE_BY_ZERO, L"Division by zero", false, false},
    {"read of unmapped page", [] { ReadUnmapped(); }, EXCEPTION_ACCESS_VIOLATION, L"Access violation", true, false},
    {"write to unmapped page", [] { WriteUnmapped(); }, EXCEPTION_ACCESS_VIOLATION, L"Access violation", true, true},
    {"illegal instruction", [] { IllegalInstruction(); }, kIllegalInstruction, L"Win32 exception", false, false},
    {"privileged instruction", [] { PrivilegedInstruction(); }, kPrivilegedInstruction, L"Win32 exception", false,
     false},
};

// The address at which the system reported the last fault of a code, as the first
// vectored handler sees it.
DWORD g_notedCode;
const void* g_notedAddress;
LONG CALLBACK NoteFaultAddress(EXCEPTION_POINTERS* info) {
    if (info->ExceptionRecord->ExceptionCode == g_notedCode) g_notedAddress = info->ExceptionRecord->ExceptionAddress;
    return EXCEPTION_CONTINUE_SEARCH;
}

TEST(FaultTranslation, EachFaultBecomesItsException) {
    const std::string standardWhat = std::exception().what();
    CSeTranslatorScope installed;  // the translator's handler exists: the noting one goes ahead of it
    PVOID noting = ::AddVectoredExceptionHandler(1, NoteFaultAddress);
    ASSERT_NE(noting, nullptr);
    for (const FaultCase& fault : kFaultCases) {
        SCOPED_TRACE(fault.name);
        g_notedCode = fault.code;
        g_notedAddress = nullptr;
        int32_t before = LiveWin32ExceptionCount();
        Caught caught = RunTranslated(fault.body);
        ASSERT_TRUE(caught.translated);
        EXPECT_EQ(caught.code, fault.code);
        EXPECT_EQ(caught.description, fault.description);
        EXPECT_EQ(caught.accessViolation, fault.accessViolation);
        EXPECT_NE(caught.address, nullptr);
        EXPECT_EQ(caught.address, g_notedAddress);
        EXPECT_EQ(caught.what, standardWhat);
        if (fault.accessViolation) {
            EXPECT_EQ(caught.write, fault.write);
            EXPECT_EQ(caught.dataAddress, reinterpret_cast<uintptr_t>(UnmappedAddress()));
        }
        EXPECT_EQ(LiveWin32ExceptionCount(), before);
    }
    ::RemoveVectoredExceptionHandler(noting);
}

TEST(FaultTranslation, CaughtAsStandardException) {
    CSeTranslatorScope translator;
    bool caught = false;
    try {
        DivideBy(0);
    } catch (const std::exception&) {
        caught = true;
    }
    EXPECT_TRUE(caught);
}

// Records its destruction and the live count at that moment.
struct UnwindWitness {
    int* destroyed;
    int32_t* countSeen;
    ~UnwindWitness() {
        ++*destroyed;
        *countSeen = LiveWin32ExceptionCount();
    }
};

__attribute__((noipa)) int FaultWithWitness(int* destroyed, int32_t* countSeen) {
    UnwindWitness inFaultingFrame{destroyed, countSeen};
    return *UnmappedAddress();
}

__attribute__((noipa)) int CallerWithWitness(int* destroyed, int32_t* countSeen) {
    UnwindWitness inCallerFrame{destroyed, countSeen};
    return FaultWithWitness(destroyed, countSeen) + 1;
}

TEST(FaultTranslation, DestructorsRunWhileTheFaultUnwinds) {
    int destroyed = 0;
    int32_t countSeen = -1;
    int32_t before = LiveWin32ExceptionCount();
    Caught caught = RunTranslated([&] { CallerWithWitness(&destroyed, &countSeen); });
    EXPECT_TRUE(caught.accessViolation);
    EXPECT_EQ(destroyed, 2);
    EXPECT_GT(countSeen, before);
    EXPECT_EQ(LiveWin32ExceptionCount(), before);
}

// A write access violation at 0x1234 whose record says it carries `parameters` of them.
EXCEPTION_RECORD WriteViolationRecord(DWORD parameters) {
    EXCEPTION_RECORD record{};
    record.ExceptionCode = EXCEPTION_ACCESS_VIOLATION;
    record.NumberParameters = parameters;
    record.ExceptionInformation[0] = 1;
    record.ExceptionInformation[1] = 0x1234;
    return record;
}

TEST(FaultTranslation, CopiesCountAsLive) {
    const EXCEPTION_RECORD record = WriteViolationRecord(2);
    int32_t before = LiveWin32ExceptionCount();
    {
        CAccessViolation original(record);
        CAccessViolation copy(original);
        EXPECT_EQ(LiveWin32ExceptionCount(), before + 2);
        EXPECT_TRUE(copy.IsWrite());
        EXPECT_EQ(copy.DataAddress(), 0x1234u);
        EXPECT_STREQ(copy.GetDescription(), L"Access violation");
    }
    EXPECT_EQ(LiveWin32ExceptionCount(), before);
    CSeTranslatorScope translator;
    try {
        DivideBy(0);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wcatch-value"
    } catch (CWin32Exception byValue) {  // by value on purpose: the copy must count
#pragma GCC diagnostic pop
        EXPECT_GE(LiveWin32ExceptionCount(), before + 1);
        EXPECT_STREQ(byValue.GetDescription(), L"Division by zero");
    }
    EXPECT_EQ(LiveWin32ExceptionCount(), before);
}

TEST(FaultTranslation, ShortRecordGivesNoDataAddress) {
    CAccessViolation violation(WriteViolationRecord(0));
    EXPECT_FALSE(violation.IsWrite());
    EXPECT_EQ(violation.DataAddress(), 0u);
}

void DummyTranslator(unsigned int, EXCEPTION_POINTERS*) {}

TEST(FaultTranslation, InstallReturnsThePreviousAndScopesRestore) {
    EXPECT_EQ(SetSeTranslator(DummyTranslator), nullptr);
    {
        CSeTranslatorScope inner;
        EXPECT_EQ(SetSeTranslator(TranslateStructuredException), &TranslateStructuredException);
    }
    EXPECT_EQ(SetSeTranslator(nullptr), &DummyTranslator);
}

TEST(FaultTranslation, KeepsTheLastErrorValue) {
    CSeTranslatorScope translator;
    ::SetLastError(5);
    try {
        DivideBy(0);
    } catch (const CWin32Exception&) {
    }
    EXPECT_EQ(::GetLastError(), 5u);
}

// --- Faults on threads without a translator are left to the system ---------------------

// movl (%ecx),%eax: two bytes, so a handler of the test can step over it.
__attribute__((noipa)) DWORD ProbeRead(const volatile void* address) {
    DWORD value;
    __asm__ volatile("movl (%%ecx), %%eax" : "=a"(value) : "c"(address) : "memory");
    return value;
}
constexpr DWORD kProbeInstructionLength = 2;
constexpr DWORD kProbeValue = 0x5EED;

std::atomic<int> g_probesSeen{0};

// Registered last: it sees only what the translator's handler passed on.
LONG CALLBACK StepOverProbe(EXCEPTION_POINTERS* info) {
    CONTEXT& context = *info->ContextRecord;
    if (info->ExceptionRecord->ExceptionCode != EXCEPTION_ACCESS_VIOLATION ||
        context.Ecx != reinterpret_cast<DWORD>(UnmappedAddress())) {
        return EXCEPTION_CONTINUE_SEARCH;
    }
    ++g_probesSeen;
    context.Eip += kProbeInstructionLength;
    context.Eax = kProbeValue;
    return EXCEPTION_CONTINUE_EXECUTION;
}

TEST(FaultTranslation, NoTranslationWithoutATranslatorOnTheThread) {
    PVOID handler = ::AddVectoredExceptionHandler(0, StepOverProbe);
    ASSERT_NE(handler, nullptr);
    g_probesSeen = 0;
    std::atomic<bool> otherInstalled{false};
    std::atomic<bool> done{false};
    // Another thread holding a translator must not change this thread's faults.
    std::thread other([&] {
        CSeTranslatorScope translator;
        otherInstalled = true;
        while (!done) ::Sleep(1);
    });
    while (!otherInstalled) ::Sleep(1);
    EXPECT_EQ(ProbeRead(UnmappedAddress()), kProbeValue);
    {
        CSeTranslatorScope translator;
        CSeTranslatorScope removed(nullptr);
        EXPECT_EQ(ProbeRead(UnmappedAddress()), kProbeValue);
    }
    done = true;
    other.join();
    EXPECT_EQ(g_probesSeen.load(), 2);
    Caught caught = RunTranslated([] { ProbeRead(UnmappedAddress()); });
    EXPECT_TRUE(caught.accessViolation);
    EXPECT_EQ(g_probesSeen.load(), 2);
    ::RemoveVectoredExceptionHandler(handler);
}

TEST(FaultTranslation, SoftwareExceptionsPassUntouched) {
    CSeTranslatorScope translator;
    bool caught = false;
    try {
        throw std::runtime_error("plain");
    } catch (const std::runtime_error&) {
        caught = true;
    }
    EXPECT_TRUE(caught);
    ::OutputDebugStringW(L"debugger output under the translator\n");
    EXPECT_EQ(LiveWin32ExceptionCount(), 0);
}

// --- Faults inside foreign code --------------------------------------------------------

class ForeignFaults : public ::testing::Test {
protected:
    using ReadFn = int(__cdecl*)(const volatile int*);
    using WriteFn = void(__cdecl*)(volatile int*, int);
    using DivideFn = int(__cdecl*)(int, int);
    using NestedFn = int(__cdecl*)(DivideFn, int, int);
    using ThrowFn = void(__cdecl*)();

    void SetUp() override {
        m_module = ::LoadLibraryW(L"orvik_foreign_faults.dll");
        ASSERT_NE(m_module, nullptr);
        m_read = Export<ReadFn>("ForeignRead");
        m_write = Export<WriteFn>("ForeignWrite");
        m_divide = Export<DivideFn>("ForeignDivide");
        m_nested = Export<NestedFn>("ForeignNested");
        m_throw = Export<ThrowFn>("ForeignThrow");
        ASSERT_TRUE(m_read && m_write && m_divide && m_nested && m_throw);
    }
    template <typename Fn>
    Fn Export(const char* name) {
        return TrelwinTest::ExportOf<Fn>(m_module, name);
    }
    void TearDown() override {
        if (m_module) ::FreeLibrary(m_module);
    }

    HMODULE m_module = nullptr;
    ReadFn m_read = nullptr;
    WriteFn m_write = nullptr;
    DivideFn m_divide = nullptr;
    NestedFn m_nested = nullptr;
    ThrowFn m_throw = nullptr;
};

void* SehHead() {
    void* head;
    __asm__ volatile("movl %%fs:0, %0" : "=r"(head));
    return head;
}

TEST_F(ForeignFaults, NormalCallsReturnTheirResults) {
    CSeTranslatorScope translator;
    int result = 0;
    CallForeign([&] { result = m_divide(84, 2); });
    EXPECT_EQ(result, 42);
    CallForeign([&] { result = m_nested(m_divide, 84, 2); });
    EXPECT_EQ(result, 43);
}

TEST_F(ForeignFaults, FaultsAreCaughtRepeatedly) {
    void* sehBefore = SehHead();
    int32_t before = LiveWin32ExceptionCount();
    for (int round = 0; round < 25; ++round) {
        SCOPED_TRACE(round);
        int destroyed = 0;
        int32_t countSeen = -1;
        Caught read = RunTranslated([&] {
            UnwindWitness ownFrame{&destroyed, &countSeen};
            CallForeign([&] { m_read(UnmappedAddress()); });
        });
        EXPECT_TRUE(read.accessViolation);
        EXPECT_FALSE(read.write);
        EXPECT_EQ(read.dataAddress, reinterpret_cast<uintptr_t>(UnmappedAddress()));
        EXPECT_EQ(destroyed, 1);

        Caught write = RunTranslated([&] { CallForeign([&] { m_write(UnmappedAddress(), 1); }); });
        EXPECT_TRUE(write.accessViolation);
        EXPECT_TRUE(write.write);

        Caught divide = RunTranslated([&] { CallForeign([&] { m_nested(m_divide, 1, 0); }); });
        EXPECT_TRUE(divide.translated);
        EXPECT_FALSE(divide.accessViolation);
        EXPECT_EQ(divide.code, static_cast<DWORD>(EXCEPTION_INT_DIVIDE_BY_ZERO));
        EXPECT_EQ(divide.description, L"Division by zero");
    }
    EXPECT_EQ(SehHead(), sehBefore);
    EXPECT_EQ(LiveWin32ExceptionCount(), before);
}

TEST_F(ForeignFaults, AnUncaughtForeignThrowComesBackTranslated) {
    void* sehBefore = SehHead();
    for (int round = 0; round < 3; ++round) {
        Caught thrown = RunTranslated([&] { CallForeign([&] { m_throw(); }); });
        EXPECT_TRUE(thrown.translated);
        EXPECT_EQ(thrown.code, 0xE06D7363u);
        EXPECT_EQ(thrown.description, L"Win32 exception");
    }
    EXPECT_EQ(SehHead(), sehBefore);
}

TEST_F(ForeignFaults, InnermostCallPointWins) {
    CSeTranslatorScope translator;
    int outerReached = 0;
    bool innerCaught = false;
    CallForeign([&] {
        try {
            CallForeign([&] { m_read(UnmappedAddress()); });
        } catch (const CAccessViolation&) {
            innerCaught = true;
        }
        ++outerReached;
    });
    EXPECT_TRUE(innerCaught);
    EXPECT_EQ(outerReached, 1);
}

}  // namespace
