// The six exports traced through the real DLL: the user's registry settings for this
// program and the "KavrelFaxAPI" module, the lines in the log file, the last-error
// value the caller sees, the external monitor and faults inside it.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <memory>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "bulk/TraceLines.h"
#include "logging/ExtMonitor.h"
#include "logging/RegistryConfig.h"
#include "logging/Settings.h"
#include "tests/bulk/BulkLibrary.h"
#include "tests/bulk/DeviceJournal.h"
#include "tests/doubles/monitor/MonitorDoubleClient.h"
#include "tests/support/DebugOutputCapture.h"
#include "tests/support/ProgramFile.h"
#include "tests/support/ProgramStart.h"
#include "tests/support/TraceTestSupport.h"
#include "utils/Handles.h"

namespace BulkTests {
namespace {

using namespace OrvikLogging;
using TraceTests::CModuleSettingsKey;
using TraceTests::Contains;
using TraceTests::CountLinesWith;
using TraceTests::CTempLogFile;
using Lines = std::vector<std::wstring>;

// Both the log settings and the second program's settings are written under this module name, so
// it has to be the name the DLL looks up for itself.
constexpr wchar_t kModuleName[] = L"KavrelFaxAPI";
constexpr uint32_t kEntryAndExit = LOGF_ENTRY | LOGF_EXIT;

// Widens the name one character at a time, which works because test names are C++ identifiers in
// plain ASCII. current_test_info() is null outside a running test, so call this only from a
// fixture or a test body.
std::wstring TestName() {
    std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    return std::wstring(name.begin(), name.end());
}

// Settings are written with Configure, then Load brings in the DLL, then the test calls exports
// and reads the log. Members are destroyed in reverse order of declaration, so m_bulk goes before
// the log file and the registry key it works with; keep it last.
class TracedBulk : public ::testing::Test {
protected:
    TracedBulk() : m_settings(kModuleName), m_log(L"traced-" + TestName()) {}
    void TearDown() override { Unload(); }

    // Call this before Load: the library takes the values up at its first traced line, so a later
    // change may not be seen.
    void Configure(uint32_t categories, uint32_t options) {
        m_settings.SetString(kLogFileNameValue, m_log.Path());
        m_settings.SetDword(kCategoriesValue, categories);
        m_settings.SetDword(kOptionsValue, options);
    }
    // A fresh load reads the registry at its first line.
    void Load() { m_bulk = std::make_unique<BulkLibrary>(); }
    // Does nothing when no library is loaded, so a test may unload by itself and TearDown can
    // still call this. The result of CloseBulk is ignored because the test may have closed the
    // channel already.
    void Unload() {
        if (!m_bulk) return;
        m_bulk->CloseBulk();
        m_bulk.reset();
    }
    // The traced calls a channel's life makes: open, one of each transfer, close.
    void UseChannel() {
        // A failed ASSERT leaves only this helper, not the test that called it, so the caller's
        // own checks still run afterwards.
        ASSERT_TRUE(m_bulk->OpenBulk("COM1"));
        unsigned char data[4] = {1, 2, 3, 4};
        TrelCount length = sizeof(data);
        EXPECT_TRUE(m_bulk->WriteBulk(data, &length));
        m_bulk->BytesAvailable();
        // The length is passed by address and the write may have changed it, so it is set back to
        // the full buffer size before the read.
        length = sizeof(data);
        m_bulk->ReadBulk(data, &length);
        m_bulk->FlushBulk();
        EXPECT_TRUE(m_bulk->CloseBulk());
    }
    Lines LogLines() const { return m_log.Lines(); }

    DeviceJournal m_device;
    CModuleSettingsKey m_settings;
    CTempLogFile m_log;
    std::unique_ptr<BulkLibrary> m_bulk;
};

// Pairs the name an export writes in the log with the line number shown in its entry line; the
// numbers come from the library's own constants.
struct TracedExport {
    const wchar_t* name;
    uint32_t line;
};
const TracedExport kExports[] = {
    {L"KavrelFax::OpenBulk", KavrelFax::kOpenBulkTraceLine},
    {L"KavrelFax::WriteBulk", KavrelFax::kWriteBulkTraceLine},
    {L"KavrelFax::BytesAvailable", KavrelFax::kBytesAvailableTraceLine},
    {L"KavrelFax::ReadBulk", KavrelFax::kReadBulkTraceLine},
    {L"KavrelFax::FlushBulk", KavrelFax::kFlushBulkTraceLine},
    {L"KavrelFax::CloseBulk", KavrelFax::kCloseBulkTraceLine},
};

// The line column as the log shows it: four digits ("0016").
std::wstring LineColumn(uint32_t line) {
    // The size is compared before the subtraction because 4 - size() is unsigned and would wrap
    // for five digits or more. A number of four digits or more comes out unpadded.
    const std::wstring digits = std::to_wstring(line);
    return std::wstring(digits.size() < 4 ? 4 - digits.size() : 0, L'0') + digits;
}

// The length check comes first, since for a text shorter than the ending the subtraction would
// wrap and compare() would throw.
bool EndsWith(const std::wstring& text, const std::wstring& end) {
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

TEST_F(TracedBulk, EachExportWritesItsEntryAndExitLines) {
    // Both passes write to the same path, so the file is deleted at the end of each pass;
    // otherwise the second pass would also count the lines of the first.
    for (bool duration : {true, false}) {
        SCOPED_TRACE(duration ? "with duration" : "without duration");
        Configure(kEntryAndExit, LOGO_COUNTER | (duration ? LOGO_DURATION : 0));
        Load();
        UseChannel();
        Unload();
        Lines lines = LogLines();
        for (const TracedExport& traced : kExports) {
            SCOPED_TRACE(traced.name);
            size_t entries = CountLinesWith(lines, L" " + LineColumn(traced.line) + L": (->) " + traced.name);
            // At least one, not exactly one: opening a channel flushes it, so FlushBulk is traced
            // once inside OpenBulk and once for the direct call.
            EXPECT_GE(entries, 1u);
            size_t exits = 0;
            for (const std::wstring& line : lines) {
                if (!Contains(line, std::wstring(L"       (<-) ") + traced.name)) continue;
                ++exits;
                // The measured time varies from run to run, so only the text around it is checked.
                // The line ends with a blank after the closing bracket.
                if (duration) {
                    EXPECT_TRUE(Contains(line, std::wstring(traced.name) + L" (Dur: ") && EndsWith(line, L" us) "))
                        << line;
                } else {
                    // Checking the end of the line, not just its content, proves that no duration
                    // is appended when the option is off.
                    EXPECT_TRUE(EndsWith(line, std::wstring(L"(<-) ") + traced.name)) << line;
                }
            }
            EXPECT_EQ(exits, entries);
        }
        ::DeleteFileW(m_log.Path().c_str());
    }
}

TEST_F(TracedBulk, OpenOverAnOpenChannelShowsTheNestedCloseOneStepDeeper) {
    Configure(kEntryAndExit, LOGO_INDENT);
    Load();
    ASSERT_TRUE(m_bulk->OpenBulk("COM1"));
    ASSERT_TRUE(m_bulk->OpenBulk("COM2"));
    Lines expected = {L"(->) KavrelFax::OpenBulk",    L"(->)   KavrelFax::FlushBulk", L"(<-)   KavrelFax::FlushBulk",
                      L"(<-) KavrelFax::OpenBulk",    L"(->) KavrelFax::OpenBulk",    L"(->)   KavrelFax::CloseBulk",
                      L"(<-)   KavrelFax::CloseBulk", L"(->)   KavrelFax::FlushBulk", L"(<-)   KavrelFax::FlushBulk",
                      L"(<-) KavrelFax::OpenBulk"};
    EXPECT_EQ(LogLines(), expected);
}

TEST_F(TracedBulk, SourceFileSubkeyOverridesTheModule) {
    CTempLogFile ownFile(L"traced-faxcompio");
    // The module itself asks for no lines at all, so whatever is logged can only come from the
    // subkey settings below.
    Configure(0, 0);
    m_settings.SetDword(kCategoriesValue, LOGF_EXIT, L"faxcompio");
    m_settings.SetString(kLogFileNameValue, ownFile.Path(), L"faxcompio");
    Load();
    m_bulk->BytesAvailable();
    EXPECT_TRUE(LogLines().empty());
    // The subkey enables exits only, so the one call leaves a single line and no entry line.
    EXPECT_EQ(ownFile.Lines(), Lines{L"(<-) KavrelFax::BytesAvailable"});
}

TEST_F(TracedBulk, CallerSeesTheOperationsOwnLastError) {
    constexpr DWORD kDeviceError = 1234;
    // The error must be the same with tracing on, where log writing happens around the device
    // call, and with tracing off.
    for (uint32_t categories : {kEntryAndExit, 0u}) {
        SCOPED_TRACE(categories);
        Configure(categories, LOGO_DURATION);
        Load();
        ASSERT_TRUE(m_bulk->OpenBulk("COM1"));
        // Set after the open so that it concerns the query made by BytesAvailable. The caller's
        // value is then set to 5, so finding 1234 afterwards shows that it came from the device.
        m_device.SetQueryLastError(kDeviceError);
        ::SetLastError(5);
        m_bulk->BytesAvailable();
        EXPECT_EQ(::GetLastError(), kDeviceError);
        m_device.SetQueryLastError(0);
        Unload();
    }
    // The log is kept across both passes: the first adds one exit line and the second, with no
    // categories, adds none.
    EXPECT_EQ(CountLinesWith(LogLines(), L"(<-) KavrelFax::BytesAvailable"), 1u);
}

// --- The external monitor --------------------------------------------------------------

class MonitoredBulk : public TracedBulk {
protected:
    // If an ASSERT fails here, the test body is skipped but TearDown still runs, which is why
    // Unload has to cope with no library. Clearing the journal drops calls recorded by earlier
    // tests.
    void SetUp() override {
        ASSERT_TRUE(MonitorDouble::Register());
        ASSERT_TRUE(m_journal.IsLoaded());
        m_journal.DisarmAll();
        m_journal.Clear();
    }
    // The library is unloaded first, since closing the channel can still reach the monitor, and
    // the journal is disarmed last so that no armed fault carries over to the next test.
    void TearDown() override {
        TracedBulk::TearDown();
        m_journal.DisarmAll();
    }
    // The log categories belong to the module, while the monitor's class id and flags go in
    // through the executable-level setters. Call it before Load.
    void ConfigureMonitor(uint32_t flags) {
        Configure(kEntryAndExit, 0);
        m_settings.SetExecutableString(kExtMonitorClsidValue, MONITOR_DOUBLE_CLSID_TEXT);
        m_settings.SetExecutableDword(kExtMonitorFlagsValue, flags);
    }
    // Returns a map by value so that tests can use operator[]: a kind that was never recorded
    // reads as 0.
    std::map<int, int> CountsByKind() const {
        std::map<int, int> counts;
        for (const MonitorDouble::Call& call : m_journal.Calls()) ++counts[call.kind];
        return counts;
    }

    MonitorDouble::Journal m_journal;
};

TEST_F(MonitoredBulk, ClassOnceThenEntryAndExitPerCall) {
    ConfigureMonitor(EXTMON_FLAG_CLASS | EXTMON_FLAG_ENTRY | EXTMON_FLAG_EXIT);
    Load();
    UseChannel();
    // The number of traced calls depends on nested ones, so the log's own exit lines serve as the
    // expected count instead of a fixed number.
    size_t exitLines = CountLinesWith(LogLines(), L"(<-) ");
    std::map<int, int> counts = CountsByKind();
    EXPECT_EQ(counts[MONITOR_CALL_CLASS_NOTIFY], 1) << m_journal.Summary();
    EXPECT_EQ(counts[MONITOR_CALL_ENTRY_NOTIFY], static_cast<int>(exitLines));
    EXPECT_EQ(counts[MONITOR_CALL_EXIT_NOTIFY], static_cast<int>(exitLines));
    std::wstring summary = m_journal.Summary();
    EXPECT_TRUE(Contains(summary, L"ClassNotify(KavrelFax) EntryNotify(KavrelFax::OpenBulk)")) << summary;
    // WriteBulk makes no nested traced call, so its exit notification follows its entry directly.
    EXPECT_TRUE(Contains(summary, L"EntryNotify(KavrelFax::WriteBulk) ExitNotify(KavrelFax::WriteBulk)")) << summary;
}

TEST_F(MonitoredBulk, ExitFlagAloneGivesOnlyExits) {
    ConfigureMonitor(EXTMON_FLAG_EXIT);
    Load();
    UseChannel();
    std::map<int, int> counts = CountsByKind();
    EXPECT_EQ(counts[MONITOR_CALL_CLASS_NOTIFY], 0);
    EXPECT_EQ(counts[MONITOR_CALL_ENTRY_NOTIFY], 0);
    EXPECT_EQ(counts[MONITOR_CALL_EXIT_NOTIFY], static_cast<int>(CountLinesWith(LogLines(), L"(<-) ")));
}

TEST_F(MonitoredBulk, EntryLinesRefusedByTheMaskSendNoEntryNotifications) {
    ConfigureMonitor(EXTMON_FLAG_CLASS | EXTMON_FLAG_ENTRY | EXTMON_FLAG_EXIT);
    // Must come after ConfigureMonitor, which writes both categories; this replaces them with
    // exits alone.
    m_settings.SetDword(kCategoriesValue, LOGF_EXIT);
    Load();
    UseChannel();
    size_t exitLines = CountLinesWith(LogLines(), L"(<-) ");
    EXPECT_GT(exitLines, 0u);
    EXPECT_EQ(CountLinesWith(LogLines(), L"(->) "), 0u);
    std::map<int, int> counts = CountsByKind();
    // The class flag is set, yet no class notification is expected either: it goes out only along
    // with entry lines.
    EXPECT_EQ(counts[MONITOR_CALL_CLASS_NOTIFY], 0) << m_journal.Summary();
    EXPECT_EQ(counts[MONITOR_CALL_ENTRY_NOTIFY], 0) << m_journal.Summary();
    EXPECT_EQ(counts[MONITOR_CALL_EXIT_NOTIFY], static_cast<int>(exitLines));
}

TEST_F(MonitoredBulk, FaultInTheMonitorIsReportedAndTheCallGoesOn) {
    // Access violation and division by zero have their own descriptions; the other two actions
    // share the general one.
    struct Case {
        int action;
        const wchar_t* description;
    } cases[] = {{MONITOR_ACT_ACCESS_VIOLATION, L"Access violation"},
                 {MONITOR_ACT_DIVIDE_BY_ZERO, L"Division by zero"},
                 {MONITOR_ACT_ILLEGAL_INSTRUCTION, L"Win32 exception"},
                 {MONITOR_ACT_RAISE, L"Win32 exception"}};
    ConfigureMonitor(EXTMON_FLAG_CLASS | EXTMON_FLAG_ENTRY | EXTMON_FLAG_EXIT);
    Load();
    for (const Case& row : cases) {
        SCOPED_TRACE(row.action);
        m_journal.Arm(MONITOR_CALL_ENTRY_NOTIFY, row.action);
        // Created anew for each case, so the strings found below belong to this case's fault only.
        TrelwinTest::CDebugOutputCapture debugger;
        // The log keeps growing over all cases, so the check at the end looks only at lines added
        // after this point.
        size_t linesBefore = LogLines().size();
        EXPECT_TRUE(m_bulk->OpenBulk("COM1"));
        unsigned char data[2] = {1, 2};
        TrelCount length = sizeof(data);
        EXPECT_TRUE(m_bulk->WriteBulk(data, &length));
        EXPECT_EQ(length, 2u);
        std::vector<std::wstring> pieces = debugger.Strings();
        auto intro = std::find(pieces.begin(), pieces.end(), L"Exception Exit: InternalLogSimpleString (");
        ASSERT_NE(intro, pieces.end()) << debugger.Text();
        // Guards the two indexed reads below: the report arrives as three separate strings, the
        // intro, the description and the closing bracket.
        ASSERT_GE(pieces.end() - intro, 3);
        EXPECT_EQ(intro[1], row.description);
        EXPECT_EQ(intro[2], L")\r\n");
        // Exit lines are still written after the faulting entry notifications.
        Lines lines = LogLines();
        EXPECT_GE(CountLinesWith(Lines(lines.begin() + linesBefore, lines.end()), L"(<-) KavrelFax::WriteBulk"), 1u);
        EXPECT_TRUE(m_bulk->CloseBulk());
    }
}

// --- Many threads and a second process on one log file ---------------------------------

constexpr int kThreads = 8;
constexpr int kCallsPerThread = 2000;
constexpr int kCallsOfSecondProcess = 2000;
constexpr wchar_t kSecondProcess[] = L"bulk_trace_caller.exe";

// The number of calls is passed as the program's whole argument text.
OrvikUtils::UniqueHandle StartSecondProcess(int calls) {
    return TrelwinTest::StartProgram(TrelwinTest::BesideProgram(kSecondProcess), std::to_wstring(calls));
}

TEST_F(TracedBulk, ThreadsAndASecondProcessLoseNoLine) {
    // The process id in each line lets the counts below be kept apart per process, and the pattern
    // depends on it being the only option.
    Configure(kEntryAndExit, LOGO_PROCESS_ID);
    // Settings are kept per program, so the second process needs its own key, pointed at the same
    // log file.
    CModuleSettingsKey secondSettings(kModuleName, kSecondProcess);
    secondSettings.SetString(kLogFileNameValue, m_log.Path());
    secondSettings.SetDword(kCategoriesValue, kEntryAndExit);
    secondSettings.SetDword(kOptionsValue, LOGO_PROCESS_ID);
    Load();
    m_bulk->BytesAvailable();  // prepares the file before the second process joins
    OrvikUtils::UniqueHandle second = StartSecondProcess(kCallsOfSecondProcess);
    ASSERT_TRUE(second);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([this] {
            for (int i = 0; i < kCallsPerThread; ++i) m_bulk->BytesAvailable();
        });
    }
    for (std::thread& thread : threads) thread.join();
    ASSERT_EQ(::WaitForSingleObject(second.get(), 120000), WAIT_OBJECT_0);
    // Starts as a failure value, so an exit code that could not be read does not pass for success.
    DWORD exitCode = 1;
    ::GetExitCodeProcess(second.get(), &exitCode);
    EXPECT_EQ(exitCode, 0u);
    m_bulk->BytesAvailable();  // any lines still waiting in the queue come out before this one

    // regex_match has to cover the whole line, so torn or merged lines do not fit. "[42] (->)
    // KavrelFax::BytesAvailable" is counted under "42 entry".
    const std::wregex traced(LR"(\[(\d+)\] \((->|<-)\) KavrelFax::BytesAvailable)");
    std::map<std::wstring, int> counts;  // "pid entry" / "pid exit"
    size_t broken = 0;
    for (const std::wstring& line : LogLines()) {
        std::wsmatch match;
        if (std::regex_match(line, match, traced)) {
            ++counts[match[1].str() + (match[2].str() == L"->" ? L" entry" : L" exit")];
        } else if (line != L"--- Queued Lines Start ---" && line != L"--- Queued Lines End ---") {
            ++broken;
            ADD_FAILURE() << "not a whole line: " << std::string(line.begin(), line.end());
            // Stops at the sixth bad line to keep the output short; the counts checked below are
            // then incomplete.
            if (broken > 5) break;
        }
    }
    const std::wstring self = std::to_wstring(::GetCurrentProcessId());
    // 8 threads times 2000 calls, plus the one before the second process starts and the one after
    // it ends: 16002.
    const int ownCalls = kThreads * kCallsPerThread + 2;
    EXPECT_EQ(counts[self + L" entry"], ownCalls);
    EXPECT_EQ(counts[self + L" exit"], ownCalls);
    // Two processes with an entry and an exit count each; a damaged process id would add another
    // key.
    EXPECT_EQ(counts.size(), 4u);
    for (const auto& count : counts) {
        // The blank is part of the comparison so that process 12 does not also match "123 entry".
        if (count.first.compare(0, self.size() + 1, self + L" ") == 0) continue;
        EXPECT_EQ(count.second, kCallsOfSecondProcess) << std::string(count.first.begin(), count.first.end());
    }
}

TEST_F(TracedBulk, HeaderShowsTheHostProgramsVersion) {
    // The test never loads the DLL itself. The settings are for the second program, so all lines
    // come from that process.
    CModuleSettingsKey callerSettings(kModuleName, kSecondProcess);
    callerSettings.SetString(kLogFileNameValue, m_log.Path());
    callerSettings.SetDword(kCategoriesValue, LOGF_HEADER | kEntryAndExit);
    callerSettings.SetDword(kOptionsValue, 0);
    OrvikUtils::UniqueHandle caller = StartSecondProcess(1);
    ASSERT_TRUE(caller);
    ASSERT_EQ(::WaitForSingleObject(caller.get(), 60000), WAIT_OBJECT_0);

    const Lines lines = LogLines();
    // Six header lines, then the entry and exit of the single call. The exact size is asserted
    // first because the lines are indexed below.
    ASSERT_EQ(lines.size(), 8u);
    const std::wstring callerPath = TrelwinTest::BesideProgram(kSecondProcess);
    // rfind with position 0 tests only the start of the line, so what follows the bracket is left
    // open.
    EXPECT_EQ(lines[0].rfind(L"(++) Module File Name: " + callerPath + L" (", 0), 0u) << lines[0];
    EXPECT_EQ(lines[2], L"(++)     File Version: 7.1-trace-caller");
    EXPECT_EQ(lines[6], L"(->) KavrelFax::BytesAvailable");
}

}  // namespace
}  // namespace BulkTests
