// A bad day outside the library: the log file deleted, held by another writer for
// seconds, made read-only; an external monitor that fails, throws or faults in every
// method. The bulk channel must go on as if nothing happened, and logging must pick up
// again when the file is back.
#include <gtest/gtest.h>

#include <windows.h>

#include <iostream>
#include <string>
#include <vector>

#include "tests/doubles/monitor/MonitorDoubleClient.h"
#include "tests/hardening/HardeningSupport.h"
#include "tests/hardening/LoopProbe.h"
#include "tests/support/DebugOutputCapture.h"
#include "tests/support/LogFileReader.h"
#include "tests/support/ProgramFile.h"
#include "tools/common/ProductLibrary.h"
#include "utils/Handles.h"

namespace Hardening {
namespace {

using LoggingTests::ExecutableKey;
using LoggingTests::WriteDword;
using LoggingTests::WriteText;
using Tools::ProductLibrary;
using FaultCase = ConfiguredCase;

constexpr wchar_t kQueuedStart[] = L"--- Queued Lines Start ---";
constexpr wchar_t kQueuedEnd[] = L"--- Queued Lines End ---";
constexpr wchar_t kReadEntry[] = L"(->) KavrelFax::ReadBulk";

size_t CountOf(const std::vector<std::wstring>& lines, const std::wstring& part) {
    size_t count = 0;
    for (const std::wstring& line : lines) count += line.find(part) != std::wstring::npos;
    return count;
}

// WriteBulk calls on the calling thread's open channel.
void WriteMany(const ProductLibrary& dll, int calls) {
    unsigned char bytes[kProbeBytes] = {};
    for (int i = 0; i < calls; ++i) {
        TrelCount length = kProbeBytes;
        EXPECT_EQ(1, dll.WriteBulk(bytes, &length)) << "call " << i;
        EXPECT_EQ(kProbeBytes, length);
    }
}

TEST_F(FaultCase, LogFileDeletedMidRunIsMadeAgain) {
    ScratchFolder folder;
    const std::wstring logFile = folder / L"deleted.log";
    LogEntriesAndExitsTo(logFile);
    ProductLibrary dll(TrelwinTest::ReferenceFolder());
    ASSERT_TRUE(dll.Loaded());
    ASSERT_EQ(1, dll.OpenBulk("loop"));
    WriteMany(dll, 3);
    ASSERT_TRUE(::DeleteFileW(logFile.c_str())) << "the file is not held open between lines";
    constexpr int kAfter = 5;
    WriteMany(dll, kAfter);
    dll.CloseBulk();
    const std::vector<std::wstring> lines = TrelwinTest::SplitLines(TrelwinTest::ReadLogText(logFile));
    EXPECT_EQ(static_cast<size_t>(kAfter), CountOf(lines, kEntryText));
}

// Ways to make the log file unusable for a while, and to give it back.
struct Unavailability {
    const char* what;
    void (*take)(const std::wstring& path, OrvikUtils::UniqueFile& holder);
    void (*giveBack)(const std::wstring& path, OrvikUtils::UniqueFile& holder);
};

const Unavailability kUnavailabilities[] = {
    {"held open without sharing",
     [](const std::wstring& path, OrvikUtils::UniqueFile& holder) {
         holder.reset(::CreateFileW(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
     },
     [](const std::wstring&, OrvikUtils::UniqueFile& holder) { holder.reset(); }},
    {"made read-only",
     [](const std::wstring& path, OrvikUtils::UniqueFile&) {
         ::SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_READONLY);
     },
     [](const std::wstring& path, OrvikUtils::UniqueFile&) {
         ::SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
     }},
};

// Each line waits out the 120 ms retry while the file is held: about two seconds.
constexpr int kCallsWhileUnavailable = 7;

TEST_F(FaultCase, LinesWaitWhileTheFileIsUnavailableAndFollowWhenItIsBack) {
    for (const Unavailability& way : kUnavailabilities) {
        ScratchFolder folder;
        const std::wstring logFile = folder / L"unavailable.log";
        LogEntriesAndExitsTo(logFile);
        ProductLibrary dll(TrelwinTest::ReferenceFolder());
        ASSERT_TRUE(dll.Loaded());
        ASSERT_EQ(1, dll.OpenBulk("loop"));  // prepares the file and writes to it
        OrvikUtils::UniqueFile holder;
        way.take(logFile, holder);
        if (std::string(way.what) == "made read-only" && !ReadOnlyIsEnforced(logFile)) {
            std::cout << "[ NOTE     ] " << way.what << ": the platform writes read-only files here, left out\n";
            way.giveBack(logFile, holder);
            dll.CloseBulk();
            continue;
        }
        WriteMany(dll, kCallsWhileUnavailable);
        way.giveBack(logFile, holder);
        unsigned char bytes[kProbeBytes] = {};
        TrelCount length = kProbeBytes;
        EXPECT_EQ(1, dll.ReadBulk(bytes, &length)) << way.what;
        dll.CloseBulk();

        const std::vector<std::wstring> lines = TrelwinTest::SplitLines(TrelwinTest::ReadLogText(logFile));
        size_t start = 0, end = 0;
        for (size_t i = 0; i < lines.size(); ++i) {
            if (lines[i] == kQueuedStart) start = i;
            if (lines[i] == kQueuedEnd) end = i;
        }
        ASSERT_EQ(1u, CountOf(lines, kQueuedStart)) << way.what;
        ASSERT_LT(start, end) << way.what;
        const std::vector<std::wstring> queued(lines.begin() + start + 1, lines.begin() + end);
        EXPECT_EQ(static_cast<size_t>(2 * kCallsWhileUnavailable), queued.size()) << way.what;
        EXPECT_EQ(static_cast<size_t>(kCallsWhileUnavailable), CountOf(queued, kEntryText)) << way.what;
        ASSERT_LT(end + 1, lines.size()) << way.what;
        EXPECT_NE(std::wstring::npos, lines[end + 1].find(kReadEntry)) << "the line that brought them out follows";
    }
}

// --- an external monitor that misbehaves in every method ---

struct MonitorMisdeed {
    int action;
    const wchar_t* description;  // of the translated fault; null when nothing is translated
};

const MonitorMisdeed kMisdeeds[] = {
    {MONITOR_ACT_FAIL, nullptr},
    {MONITOR_ACT_ACCESS_VIOLATION, L"Access violation"},
    {MONITOR_ACT_RAISE, L"Win32 exception"},
    {MONITOR_ACT_DIVIDE_BY_ZERO, L"Division by zero"},
    {MONITOR_ACT_ILLEGAL_INSTRUCTION, L"Win32 exception"},
};

struct MonitorMethod {
    int kind;
    bool duringLine;     // called while a line is made (else inside the registry poll)
    bool needsNewClass;  // reached only when the configured class changes
};

const MonitorMethod kMethods[] = {
    {MONITOR_CALL_START, false, false},       {MONITOR_CALL_CLASS_NOTIFY, true, false},
    {MONITOR_CALL_ENTRY_NOTIFY, true, false}, {MONITOR_CALL_EXIT_NOTIFY, true, false},
    {MONITOR_CALL_STOP, false, true},         {MONITOR_CALL_RELEASE, false, true},
};

constexpr wchar_t kLineFault[] = L"Exception Exit: InternalLogSimpleString (";
constexpr DWORD kPollSeconds = 1;

class MonitorFaultCase : public FaultCase {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(MonitorDouble::Register()); }
};

TEST_F(MonitorFaultCase, FailuresExceptionsAndFaultsInEveryMethodStayOutside) {
    MonitorDouble::Journal journal;
    ASSERT_TRUE(journal.IsLoaded());
    for (const MonitorMethod& method : kMethods) {
        for (const MonitorMisdeed& misdeed : kMisdeeds) {
            const std::string what =
                "method " + std::to_string(method.kind) + ", action " + std::to_string(misdeed.action);
            ScratchFolder folder;
            const std::wstring logFile = folder / L"monitored.log";
            LogEntriesAndExitsTo(logFile);
            WriteText(ExecutableKey(), L"ExtMonitorCLSID", MONITOR_DOUBLE_CLSID_TEXT);
            WriteDword(ExecutableKey(), L"ExtMonitorFlags", 7);
            WriteDword(L"", L"LogParmsPollTime", kPollSeconds);
            journal.DisarmAll();
            journal.Clear();
            journal.Arm(method.kind, misdeed.action);
            TrelwinTest::CDebugOutputCapture debugger;
            {
                ProductLibrary dll(TrelwinTest::ReferenceFolder());
                ASSERT_TRUE(dll.Loaded()) << what;
                ExpectLoopRoundTrip(dll, what);
                if (method.needsNewClass) {
                    WriteText(ExecutableKey(), L"ExtMonitorCLSID", MONITOR_DOUBLE_OTHER_CLSID_TEXT);
                    ::Sleep(kPollSeconds * 1000 + 200);
                    ExpectLoopRoundTrip(dll, what + ", after the class changed");
                }
            }
            journal.DisarmAll();
            bool called = false;
            for (const MonitorDouble::Call& call : journal.Calls()) called = called || call.kind == method.kind;
            EXPECT_TRUE(called) << what << ": the misbehaving method was never reached";
            const std::wstring shown = debugger.Text();
            if (method.duringLine && misdeed.description) {
                EXPECT_NE(std::wstring::npos, shown.find(kLineFault + std::wstring(misdeed.description) + L")"))
                    << what;
            } else {
                EXPECT_EQ(std::wstring::npos, shown.find(kLineFault)) << what;
            }
            if (method.duringLine) {
                // The notification follows its line: every entry and exit line is there.
                const std::vector<std::wstring> lines = TrelwinTest::SplitLines(TrelwinTest::ReadLogText(logFile));
                EXPECT_EQ(CountOf(lines, L"(->) "), CountOf(lines, L"(<-) ")) << what;
                EXPECT_EQ(1u, CountOf(lines, kEntryText)) << what;
            }
            Clean();
        }
    }
}

}  // namespace
}  // namespace Hardening
