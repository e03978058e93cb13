// The external monitor through the real COM runtime of the prefix: connecting,
// replacing and keeping the monitor at each poll, the notifications it receives,
// and the COM initialisation the library makes and gives back.
#include <windows.h>
#include <objbase.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>

#include "logging/ExtMonitor.h"
#include "logging/LogModule.h"
#include "logging/RegistryConfig.h"
#include "tests/doubles/monitor/MonitorDoubleClient.h"
#include "tests/logging/LoggingRegistry.h"

using namespace OrvikLogging;
using namespace LoggingTests;

namespace {

const std::wstring kDoubleClass = MONITOR_DOUBLE_CLSID_TEXT;
// Well-formed but with no class registered for it, so the text parses and creating the monitor is
// what fails.
const std::wstring kUnregisteredClass = L"{0BADC0DE-1111-2222-3333-444455556666}";

// Changes A to Z alone, which covers the hexadecimal digits of a class identifier. The result
// names the same class in a different text, which is how the tests show that the library compares
// texts and not classes.
std::wstring LowerCase(std::wstring text) {
    for (wchar_t& c : text)
        if (c >= L'A' && c <= L'Z') c = static_cast<wchar_t>(c - L'A' + L'a');
    return text;
}

// A value as a case writes it: of a type and size, or absent (no data).
struct ValueCase {
    const char* what;
    DWORD type;
    // Null means that the value is to be absent; type and bytes then go unused.
    const void* data;
    DWORD bytes;
};

bool PutValueCase(const std::wstring& key, const wchar_t* name, const ValueCase& c) {
    if (!c.data) {
        DeleteValue(key, name);
        return true;
    }
    return WriteValue(key, name, c.type, c.data, c.bytes);
}

class MonitorTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(MonitorDouble::Register()); }

    void SetUp() override {
        ASSERT_TRUE(journal.IsLoaded());
        journal.DisarmAll();
        journal.Clear();
        module = std::make_unique<CLogModule>("MonitorCase");
        // Monitor() dereferences this pointer without a check, so a test must not start when it is
        // null.
        ASSERT_NE(nullptr, module->monitorBlock.View());
    }
    void TearDown() override {
        module.reset();
        journal.DisarmAll();
    }

    void Configure(const std::wstring& classId, uint32_t flags) {
        ASSERT_TRUE(WriteText(ExeKey(), kExtMonitorClsidValue, classId));
        ASSERT_TRUE(WriteDword(ExeKey(), kExtMonitorFlagsValue, flags));
    }
    // Stands in for the passing of time: MakePollDue makes the settings due, and the Enabled call
    // then reads them and connects or replaces the monitor on this thread. Its answer is dropped,
    // since the polling is what the tests want.
    void Poll() {
        MakePollDue(*module);
        Enabled(*module, nullptr, 0);
    }
    // Clears the journal last, so the Create and Start of this first connection are missing from
    // what a test reads later.
    void Connect(uint32_t flags) {
        Configure(kDoubleClass, flags);
        Poll();
        ASSERT_TRUE(Monitor().IsConnected());
        journal.Clear();
    }
    HRESULT Notify(int kind, const wchar_t* text) {
        const auto hold = module->lock.Enter();
        return Monitor().Notify(kind, text);
    }
    CExtMonitorSettings& Monitor() { return *module->monitorBlock.View(); }
    std::wstring StopOf() const { return L"Stop(" + ExecutableKey() + L")"; }
    const std::wstring& ExeKey() const { return m_executable.path(); }

    CScratchKey m_executable{ExecutableKey()};
    MonitorDouble::Journal journal;
    std::unique_ptr<CLogModule> module;
};

}  // namespace

// The value 7 would switch on all three notifications, yet Flags() stays 0, because a poll that
// finds no class identifier does not go on to the flags.
TEST_F(MonitorTest, WithoutClassIdentifierNothingOfCOMHappensAndFlagsAreNotRead) {
    ASSERT_TRUE(WriteDword(ExeKey(), kExtMonitorFlagsValue, 7));
    ASSERT_TRUE(WriteText(ExeKey(), kExtMonitorParmFileValue, L"C:\\parms.ini"));
    Poll();
    EXPECT_FALSE(Monitor().IsConnected());
    EXPECT_FALSE(Monitor().IsComInitialized());
    EXPECT_EQ(0u, Monitor().Flags());
    EXPECT_EQ(L"", journal.Summary());
    EXPECT_EQ(E_NOTIMPL, Notify(EXTMON_ENTRY, L"KavrelFax::OpenBulk"));
}

// Three polls over one class text give a single Create. The later flags change reaches the
// connected monitor without another one: the same entry notification is refused under flags 0 and
// delivered after the next poll.
TEST_F(MonitorTest, SameTextCreatesOnceWhileAFlagsChangeAppliesAtTheNextPoll) {
    Configure(kDoubleClass, 0);
    Poll();
    Poll();
    Poll();
    EXPECT_EQ(L"Create Start(,<unknown>)", journal.Summary());
    std::vector<MonitorDouble::Call> calls = journal.Calls();
    ASSERT_EQ(2u, calls.size());
    // calls[1] is the Start that follows the Create. Its first argument is empty (0) and its
    // second is the nine characters of "<unknown>", used when no parameter file is configured.
    EXPECT_EQ((std::vector<int>{0, 9}), calls[1].lengths) << "real BSTRs: lengths in their prefixes";
    EXPECT_EQ(E_NOTIMPL, Notify(EXTMON_ENTRY, L"KavrelFax::OpenBulk"));

    ASSERT_TRUE(WriteDword(ExeKey(), kExtMonitorFlagsValue, EXTMON_FLAG_ENTRY));
    Poll();
    EXPECT_EQ(EXTMON_FLAG_ENTRY, Monitor().Flags());
    EXPECT_EQ(S_OK, Notify(EXTMON_ENTRY, L"KavrelFax::OpenBulk"));
    EXPECT_EQ(L"Create Start(,<unknown>) EntryNotify(KavrelFax::OpenBulk)", journal.Summary());
}

TEST_F(MonitorTest, ParameterFileTextIsHandedOverTwice) {
    ASSERT_TRUE(WriteText(ExeKey(), kExtMonitorParmFileValue, L"C:\\monitor\\parms.ini"));
    Configure(kDoubleClass, 0);
    Poll();
    EXPECT_EQ(L"Create Start(C:\\monitor\\parms.ini,C:\\monitor\\parms.ini)", journal.Summary());
}

// The steps build on one another: each text differs from the one stored by the step before, so
// each poll replaces the monitor. A change of letter case is enough, although it names the same
// class.
TEST_F(MonitorTest, ChangedClassTextStopsReleasesAndCreatesAgain) {
    struct Case {
        const char* what;
        std::wstring classId;
    } cases[] = {{"other letter case", LowerCase(kDoubleClass)},
                 {"another class", MONITOR_DOUBLE_OTHER_CLSID_TEXT},
                 {"back to the first", kDoubleClass}};
    Connect(0);
    for (const Case& c : cases) {
        journal.Clear();
        ASSERT_TRUE(WriteText(ExeKey(), kExtMonitorClsidValue, c.classId));
        Poll();
        EXPECT_EQ(StopOf() + L" Release Create Start(,<unknown>)", journal.Summary()) << c.what;
        std::vector<MonitorDouble::Call> calls = journal.Calls();
        // The checks below rely on the order Stop, Release, Create, Start: calls[1] is the
        // Release, whose result 0 is the remaining reference count, while calls[0] and calls[3]
        // belong to the old and the new object.
        ASSERT_EQ(4u, calls.size());
        EXPECT_EQ(0, calls[1].result) << "the old monitor's last reference went";
        EXPECT_NE(calls[0].object, calls[3].object) << "a new monitor object";
        EXPECT_TRUE(Monitor().IsConnected());
    }
}

// Unparsable text leaves the running monitor alone, unlike a well-formed class that cannot be
// created.
TEST_F(MonitorTest, TextThatIsNoClassIdentifierIsStoredAndChangesNothing) {
    Connect(EXTMON_FLAG_ENTRY);
    ASSERT_TRUE(WriteText(ExeKey(), kExtMonitorClsidValue, L"not a class"));
    Poll();
    Poll();
    EXPECT_EQ(L"", journal.Summary());
    EXPECT_TRUE(Monitor().IsConnected());
    EXPECT_EQ(S_OK, Notify(EXTMON_ENTRY, L"Still::Connected"));
    EXPECT_EQ(L"EntryNotify(Still::Connected)", journal.Summary());
}

// The old monitor is stopped and released before the new class is tried, so a failed creation
// leaves nothing to fall back on.
TEST_F(MonitorTest, UnregisteredClassStopsTheOldMonitorAndLeavesNone) {
    Connect(EXTMON_FLAG_ENTRY | EXTMON_FLAG_EXIT);
    ASSERT_TRUE(WriteText(ExeKey(), kExtMonitorClsidValue, kUnregisteredClass));
    Poll();
    EXPECT_EQ(StopOf() + L" Release", journal.Summary());
    EXPECT_FALSE(Monitor().IsConnected());
    journal.Clear();
    EXPECT_EQ(E_NOTIMPL, Notify(EXTMON_ENTRY, L"KavrelFax::OpenBulk"));
    EXPECT_EQ(E_NOTIMPL, Notify(EXTMON_EXIT, L"KavrelFax::OpenBulk"));
    Poll();
    EXPECT_EQ(L"", journal.Summary()) << "the failed text is not tried again";
}

TEST_F(MonitorTest, FlagsDecideWhichNotificationsAreSent) {
    struct Case {
        uint32_t flags;
        const wchar_t* expected;
    } cases[] = {
        {0, L""},
        {EXTMON_FLAG_EXIT, L"ExitNotify(KavrelFax::OpenBulk)"},
        {EXTMON_FLAG_ENTRY, L"EntryNotify(KavrelFax::OpenBulk)"},
        {EXTMON_FLAG_CLASS, L"ClassNotify(KavrelFax)"},
        {0x7, L"ClassNotify(KavrelFax) EntryNotify(KavrelFax::OpenBulk) ExitNotify(KavrelFax::OpenBulk)"},
        {0xFFFFFFF8, L""},
    };
    // A remembered class name would suppress the next notification of it: with one module for all
    // cases, 0x7 would get no ClassNotify(KavrelFax), as the case before it had sent that name.
    // 0xFFFFFFF8 sets all bits but the low three and sends nothing.
    for (const Case& c : cases) {
        module.reset();  // a fresh block: no class name yet
        module = std::make_unique<CLogModule>("MonitorCase");
        journal.Clear();
        Connect(c.flags);
        Notify(EXTMON_CLASS, L"KavrelFax");
        Notify(EXTMON_ENTRY, L"KavrelFax::OpenBulk");
        Notify(EXTMON_EXIT, L"KavrelFax::OpenBulk");
        EXPECT_EQ(c.expected, journal.Summary()) << std::hex << c.flags;
    }
}

TEST_F(MonitorTest, ClassNotificationOnlyWhenTheClassChanges) {
    Connect(0x7);
    struct Step {
        const wchar_t* className;
        const wchar_t* expected;  // what the monitor receives, "" for nothing
    } steps[] = {
        {L"KavrelFax", L"ClassNotify(KavrelFax)"}, {L"KavrelFax", L""},
        {L"", L"ClassNotify(<unknown>)"},          {L"", L""},
        {L"Other", L"ClassNotify(Other)"},         {L"KavrelFax", L"ClassNotify(KavrelFax)"},
    };
    for (const Step& step : steps) {
        journal.Clear();
        HRESULT result = Notify(EXTMON_CLASS, step.className);
        EXPECT_EQ(step.expected, journal.Summary())
            << "class '" << std::string(step.className, step.className + wcslen(step.className)) << "'";
        EXPECT_EQ(*step.expected ? S_OK : E_NOTIMPL, result);
    }
}

// The first call is refused for want of the flag but still stores KavrelFax. Once the flags are
// 0x7, the same name is therefore no change and is not sent, while Other is.
TEST_F(MonitorTest, ClassDecisionIsRememberedAlsoWithoutTheClassFlag) {
    Connect(EXTMON_FLAG_ENTRY);
    EXPECT_EQ(E_NOTIMPL, Notify(EXTMON_CLASS, L"KavrelFax"));
    ASSERT_TRUE(WriteDword(ExeKey(), kExtMonitorFlagsValue, 0x7));
    Poll();
    Notify(EXTMON_CLASS, L"KavrelFax");
    Notify(EXTMON_CLASS, L"Other");
    EXPECT_EQ(L"ClassNotify(Other)", journal.Summary());
}

TEST_F(MonitorTest, FlagsAbsentOrOfAnotherTypeKeepTheirLastValue) {
    Connect(EXTMON_FLAG_ENTRY);
    const uint16_t shortFlags = EXTMON_FLAG_EXIT;
    const ValueCase cases[] = {
        {"REG_SZ", REG_SZ, L"4", 4}, {"REG_DWORD of 2 bytes", REG_DWORD, &shortFlags, 2}, {"absent", 0, nullptr, 0}};
    for (const ValueCase& c : cases) {
        ASSERT_TRUE(PutValueCase(ExeKey(), kExtMonitorFlagsValue, c)) << c.what;
        Poll();
        EXPECT_EQ(EXTMON_FLAG_ENTRY, Monitor().Flags()) << c.what;
    }
    EXPECT_EQ(L"", journal.Summary()) << "the monitor is kept";
}

// A call that fails inside the monitor is still recorded and gives its own result, here E_FAIL.
// Unknown kinds and a null text end before the monitor and leave no entry in the journal.
TEST_F(MonitorTest, NotifyGivesTheMethodsResultOrNotImplemented) {
    Connect(0x7);
    journal.Arm(MONITOR_CALL_ENTRY_NOTIFY, MONITOR_ACT_FAIL);
    EXPECT_EQ(E_FAIL, Notify(EXTMON_ENTRY, L"Fails::Here"));
    EXPECT_EQ(S_OK, Notify(EXTMON_EXIT, L"Fails::Here"));
    EXPECT_EQ(E_NOTIMPL, Notify(7, L"unknown kind"));
    EXPECT_EQ(E_NOTIMPL, Notify(-1, L"unknown kind"));
    EXPECT_EQ(E_NOTIMPL, Notify(EXTMON_ENTRY, nullptr));
    EXPECT_EQ(L"EntryNotify(Fails::Here) ExitNotify(Fails::Here)", journal.Summary());
}

// Both failures are armed before the first connection, so Connect already shows that a failed
// Start leaves the monitor connected. A failed Stop holds up neither the Release nor the new
// Create.
TEST_F(MonitorTest, FailingStartAndStopChangeNothing) {
    journal.Arm(MONITOR_CALL_START, MONITOR_ACT_FAIL);
    journal.Arm(MONITOR_CALL_STOP, MONITOR_ACT_FAIL);
    Connect(EXTMON_FLAG_ENTRY);
    ASSERT_TRUE(WriteText(ExeKey(), kExtMonitorClsidValue, LowerCase(kDoubleClass)));
    Poll();
    EXPECT_EQ(StopOf() + L" Release Create Start(,<unknown>)", journal.Summary());
    EXPECT_TRUE(Monitor().IsConnected());
}

TEST_F(MonitorTest, RemovedOrEmptiedClassTextKeepsTheMonitorAndItsFlags) {
    Connect(EXTMON_FLAG_ENTRY);
    const std::wstring other = MONITOR_DOUBLE_OTHER_CLSID_TEXT;
    // The REG_EXPAND_SZ case holds a class that could be created, so a reader that ignored the
    // type would replace the monitor and show up in the journal. Its size includes the terminator:
    // 38 characters would make (38 + 1) * 2 = 78 bytes.
    const ValueCase cases[] = {
        {"empty REG_SZ", REG_SZ, L"", 2},
        {"REG_EXPAND_SZ", REG_EXPAND_SZ, other.c_str(), static_cast<DWORD>((other.size() + 1) * 2)},
        {"absent", 0, nullptr, 0}};
    for (const ValueCase& c : cases) {
        ASSERT_TRUE(PutValueCase(ExeKey(), kExtMonitorClsidValue, c)) << c.what;
        ASSERT_TRUE(WriteDword(ExeKey(), kExtMonitorFlagsValue, 0x7));
        Poll();
        EXPECT_TRUE(Monitor().IsConnected()) << c.what;
        EXPECT_EQ(EXTMON_FLAG_ENTRY, Monitor().Flags()) << c.what << ": the flags are not read without a class";
    }
    EXPECT_EQ(L"", journal.Summary());
    EXPECT_EQ(S_OK, Notify(EXTMON_ENTRY, L"Still::Connected"));
}

TEST_F(MonitorTest, TeardownNeitherStopsNorReleasesAConnectedMonitor) {
    Connect(0x7);
    // Taken as a baseline and not assumed to be 1, since monitors left connected by earlier tests
    // may still be counted.
    const int live = journal.LiveObjects();
    module.reset();
    EXPECT_EQ(L"", journal.Summary());
    EXPECT_EQ(live, journal.LiveObjects());
}

// --- the COM initialisation the library makes, and how it is given back ---

namespace {

enum class HostCom { None, SingleThreaded, MultiThreaded };

// The modes have to match: a first initialisation on a thread gives S_OK and a further one in the
// same mode S_FALSE, but another mode gives RPC_E_CHANGED_MODE. None is treated as
// single-threaded.
HRESULT InitializeLike(HostCom host) {
    return host == HostCom::MultiThreaded ? ::CoInitializeEx(nullptr, COINIT_MULTITHREADED) : ::CoInitialize(nullptr);
}

}  // namespace

// Replaces the base SetUp, so `module` stays null and Poll() and Monitor() cannot be used. COM is
// initialised per thread, so the tests build their modules on threads of their own.
class MonitorComTest : public MonitorTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(journal.IsLoaded());
        Configure(kDoubleClass, 0);
    }
};

TEST_F(MonitorComTest, HostThreadKeepsItsOwnCOMStateAfterTeardown) {
    struct Case {
        const char* what;
        HostCom host;
        HRESULT afterTeardown;  // what initialising like the host gives then
    } cases[] = {
        {"host without COM: the library's own initialisation is given back", HostCom::None, S_OK},
        {"single-threaded host", HostCom::SingleThreaded, S_FALSE},
        {"multithreaded host", HostCom::MultiThreaded, S_FALSE},
    };
    for (const Case& c : cases) {
        std::thread([&] {
            if (c.host != HostCom::None) {
                ASSERT_TRUE(SUCCEEDED(InitializeLike(c.host))) << c.what;
            }
            auto threadModule = std::make_unique<CLogModule>("MonitorCase");
            MakePollDue(*threadModule);
            Enabled(*threadModule, nullptr, 0);
            EXPECT_TRUE(threadModule->monitorBlock.View()->IsConnected()) << c.what;
            threadModule.reset();
            // Initialising once more is the probe: S_OK means that nothing was left on the thread,
            // S_FALSE that the host's initialisation survived the teardown.
            HRESULT after = InitializeLike(c.host);
            EXPECT_EQ(c.afterTeardown, after) << c.what;
            // S_FALSE also counts as an initialisation and needs its own CoUninitialize; the one
            // below pairs with the host's.
            if (SUCCEEDED(after)) ::CoUninitialize();
            if (c.host != HostCom::None) ::CoUninitialize();
        }).join();
    }
}

TEST_F(MonitorComTest, TeardownOnAnotherThreadDoesNotUninitializeThatThread) {
    std::thread([&] {
        ASSERT_EQ(S_OK, ::CoInitialize(nullptr));
        auto threadModule = std::make_unique<CLogModule>("MonitorCase");
        HRESULT workerAfter = E_FAIL;
        std::thread([&] {
            MakePollDue(*threadModule);
            Enabled(*threadModule, nullptr, 0);  // the library initialises COM on this thread
            EXPECT_TRUE(threadModule->monitorBlock.View()->IsConnected());
            threadModule.reset();
            workerAfter = ::CoInitialize(nullptr);
            if (SUCCEEDED(workerAfter)) ::CoUninitialize();
        }).join();
        EXPECT_EQ(S_OK, workerAfter) << "torn down on the initialising thread: balanced";

        // Now the other way round: initialised by a worker, torn down here.
        threadModule = std::make_unique<CLogModule>("MonitorCase");
        std::thread([&] {
            MakePollDue(*threadModule);
            Enabled(*threadModule, nullptr, 0);
            EXPECT_TRUE(threadModule->monitorBlock.View()->IsConnected());
        }).join();
        threadModule.reset();
        HRESULT after = ::CoInitialize(nullptr);
        // Had the teardown uninitialised this thread, the host's count would have gone from 1 to 0
        // and this would be S_OK.
        EXPECT_EQ(S_FALSE, after) << "the host's own initialisation is still there";
        if (SUCCEEDED(after)) ::CoUninitialize();
        ::CoUninitialize();
    }).join();
}

TEST_F(MonitorComTest, COMIsInitialisedOnceHoweverOftenTheClassChanges) {
    std::thread([&] {
        auto threadModule = std::make_unique<CLogModule>("MonitorCase");
        // Each text differs from the one before, so a monitor is created three times on this
        // thread. With one initialisation per creation and one given back at teardown, two would
        // remain and the probe would give S_FALSE.
        for (const std::wstring& classId :
             {kDoubleClass, std::wstring(MONITOR_DOUBLE_OTHER_CLSID_TEXT), LowerCase(kDoubleClass)}) {
            EXPECT_TRUE(WriteText(ExeKey(), kExtMonitorClsidValue, classId));
            MakePollDue(*threadModule);
            Enabled(*threadModule, nullptr, 0);
            EXPECT_TRUE(threadModule->monitorBlock.View()->IsConnected());
        }
        threadModule.reset();
        HRESULT after = ::CoInitialize(nullptr);
        EXPECT_EQ(S_OK, after) << "one initialisation, given back once at teardown";
        if (SUCCEEDED(after)) ::CoUninitialize();
    }).join();
}
