// One log file shared by many writers: processes, threads of one process and two copies
// of the library in one process, while another program holds the file now and then and
// while a writer that held the file's mutex is killed. Every traced call's lines must be in
// the file, whole, in the order its thread wrote them; lines that waited for the other
// program stand in queued-line blocks.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "FileHolderProcess.h"
#include "LogFileReader.h"
#include "ProgramFile.h"
#include "ProgramStart.h"
#include "TraceTestSupport.h"
#include "logging/SharedFiles.h"
#include "logging/LineRing.h"
#include "logging/Settings.h"
#include "utils/Handles.h"

using namespace OrvikLogging;
using TrelwinTest::BesideProgram;
using TrelwinTest::CFileHolderProcess;

namespace {

constexpr wchar_t kWriterProgram[] = L"log_line_writer.exe";
constexpr wchar_t kQueuedStart[] = L"--- Queued Lines Start ---";
constexpr wchar_t kQueuedEnd[] = L"--- Queued Lines End ---";
constexpr DWORD kWriterExitMs = 120000;

// Counter, process, thread, line number (blanks on an exit line), marker, function name.
const std::wregex kTracedLine(
    LR"(^\d{10} \[(\d+)\] \{tid: 0x([0-9A-F]{4,})\} (?:(\d{4,}): |      )\((->|<-)\) (Writer::Line|Writer::Longx+|Probe::TracedLine)$)");

// What one thread wrote, in file order: entry line numbers, and whether each entry's exit
// followed before the next entry.
struct ThreadLines {
    std::wstring function;
    std::vector<unsigned> entries;
    unsigned exits = 0;
    bool exitBeforeEntry = false;  // an exit line with no open entry
    bool open = false;
};

struct SharedFile {
    std::map<std::pair<std::wstring, std::wstring>, ThreadLines> threads;  // by process and thread id
    std::map<std::wstring, unsigned> queuedByProcess;                      // lines inside queued blocks
    std::vector<std::wstring> malformed;
    size_t queuedBlocks = 0;
    bool blocksWellFormed = true;
};

SharedFile ReadSharedFile(const std::wstring& path) {
    SharedFile file;
    bool inBlock = false;
    size_t linesInBlock = 0;
    for (const std::wstring& line : TrelwinTest::SplitLines(TrelwinTest::ReadLogText(path))) {
        if (line == kQueuedStart) {
            if (inBlock) file.blocksWellFormed = false;
            inBlock = true;
            linesInBlock = 0;
            continue;
        }
        if (line == kQueuedEnd) {
            if (!inBlock || linesInBlock == 0) file.blocksWellFormed = false;
            inBlock = false;
            ++file.queuedBlocks;
            continue;
        }
        std::wsmatch m;
        if (!std::regex_match(line, m, kTracedLine)) {
            file.malformed.push_back(line);
            continue;
        }
        ++linesInBlock;
        if (inBlock) ++file.queuedByProcess[m[1].str()];
        ThreadLines& thread = file.threads[{m[1].str(), m[2].str()}];
        thread.function = m[5].str();
        if (m[4].str() == L"->") {
            if (thread.open) thread.exitBeforeEntry = true;  // the previous call's exit is missing
            thread.entries.push_back(static_cast<unsigned>(std::stoul(m[3].str())));
            thread.open = true;
        } else {
            if (!thread.open) thread.exitBeforeEntry = true;
            ++thread.exits;
            thread.open = false;
        }
    }
    if (inBlock) file.blocksWellFormed = false;
    return file;
}

// Every thread wrote calls 1..count in order, each entry followed by its exit.
void ExpectCompleteThreads(const SharedFile& file, size_t threads, unsigned count) {
    EXPECT_TRUE(file.malformed.empty()) << "first malformed line: " << (file.malformed.empty() ? "" : "see file");
    for (const std::wstring& line : file.malformed)
        ADD_FAILURE() << "not a whole line: " << std::string(line.begin(), line.end());
    EXPECT_TRUE(file.blocksWellFormed);
    EXPECT_EQ(file.threads.size(), threads);
    std::vector<unsigned> expected;
    for (unsigned line = 1; line <= count; ++line) expected.push_back(line);
    for (const auto& [id, thread] : file.threads) {
        const std::string who =
            std::string(id.first.begin(), id.first.end()) + "/" + std::string(id.second.begin(), id.second.end());
        EXPECT_EQ(thread.entries, expected) << who;
        EXPECT_EQ(thread.exits, count) << who;
        EXPECT_FALSE(thread.exitBeforeEntry) << who;
    }
}

// The writers' reports (log_line_writer's "lines" mode): each process told its debugger
// output of one open failure per line of its own in the queued blocks. Removes the reports.
void ExpectEachProcessReportedItsQueuedLines(const SharedFile& file, const std::vector<std::wstring>& reports) {
    std::map<std::wstring, unsigned> reported;
    for (const std::wstring& report : reports) {
        unsigned long processId = 0;
        unsigned failures = 0;
        EXPECT_EQ(std::sscanf(TrelwinTest::ReadFileBytes(report).c_str(), "%lu %u", &processId, &failures), 2);
        if (failures > 0) reported[std::to_wstring(processId)] = failures;
        ::DeleteFileW(report.c_str());
    }
    EXPECT_EQ(reported, file.queuedByProcess) << "open failures reported by each process, against its queued lines";
}

class SharedLogFile : public ::testing::Test {
protected:
    void SetUp() override {
        m_settings.SetExecutableDword(L"LogCategories", LOGF_ENTRY | LOGF_EXIT);
        m_settings.SetExecutableDword(L"LogOptions", LOGO_COUNTER | LOGO_PROCESS_ID | LOGO_THREAD_ID);
        m_settings.SetExecutableString(L"LogFileName", m_log.Path());
    }

    static OrvikUtils::UniqueHandle StartWriter(const std::wstring& arguments) {
        return TrelwinTest::StartProgram(BesideProgram(kWriterProgram), arguments);
    }
    static std::wstring Lines(unsigned count, unsigned threads, const std::wstring& goEvent = L"-") {
        return L"lines " + std::to_wstring(count) + L" " + std::to_wstring(threads) + L" " + goEvent;
    }
    static long ExitCode(HANDLE process) { return TrelwinTest::ExitCodeWithin(process, kWriterExitMs); }
    static void ExpectExitWell(const std::vector<OrvikUtils::UniqueHandle>& writers) {
        for (const OrvikUtils::UniqueHandle& writer : writers) EXPECT_EQ(ExitCode(writer.get()), 0);
    }

    // The events and semaphore that start a team of reporting writers, count them done and let
    // them write their last lines, with each writer's report of its open failures.
    struct CWriterTeam {
        CWriterTeam(const std::wstring& prefix, unsigned processes)
            : goName(prefix + L"_go_" + std::to_wstring(::GetCurrentProcessId())),
              doneName(prefix + L"_done_" + std::to_wstring(::GetCurrentProcessId())),
              lastName(prefix + L"_last_" + std::to_wstring(::GetCurrentProcessId())),
              go(::CreateEventW(nullptr, TRUE, FALSE, goName.c_str())),
              done(::CreateSemaphoreW(nullptr, 0, static_cast<LONG>(processes), doneName.c_str())),
              last(::CreateEventW(nullptr, TRUE, FALSE, lastName.c_str())) {}
        bool Ready() const { return go && done && last; }
        // Starts a writer of `calls` lines that reports into a file of its own beside the log.
        bool Start(const std::wstring& logPath, unsigned calls) {
            reports.push_back(logPath + L".report" + std::to_wstring(reports.size()));
            writers.push_back(StartWriter(Lines(calls, 1, goName) + L" " + doneName + L" " + lastName + L" \"" +
                                          reports.back() + L"\""));
            return static_cast<bool>(writers.back());
        }
        void ExpectAllExitWell() const { ExpectExitWell(writers); }
        std::wstring goName, doneName, lastName;
        OrvikUtils::UniqueHandle go, done, last;
        std::vector<OrvikUtils::UniqueHandle> writers;
        std::vector<std::wstring> reports;
    };

    TraceTests::CTempLogFile m_log{L"trelwin_shared"};
    TraceTests::CModuleSettingsKey m_settings{L"LineWriter", kWriterProgram};
};

TEST_F(SharedLogFile, SixteenProcessesWhileAnotherProgramHoldsTheFileNowAndThen) {
    constexpr unsigned kProcesses = 16;
    constexpr unsigned kCalls = 120;
    constexpr DWORD kHoldMs = 200;
    constexpr DWORD kGapMs = 150;
    constexpr int kMostHolds = 40;
    CWriterTeam team(L"trelwin_shared", kProcesses);
    ASSERT_TRUE(team.Ready());
    // A line queued at a writer's end would go with its process unwritten: each writer's
    // last line comes once the other program has let go, and brings out what waits.
    for (unsigned i = 0; i < kProcesses; ++i) ASSERT_TRUE(team.Start(m_log.Path(), kCalls));
    // The first lines of every writer meet the other program's hold.
    int holds = 0;
    {
        CFileHolderProcess holder(m_log.Path(), kHoldMs);
        ASSERT_TRUE(holder.holding());
        ::SetEvent(team.go.get());
        ASSERT_TRUE(holder.WaitForExit());
        ++holds;
    }
    unsigned writersDone = 0;
    while (writersDone < kProcesses && holds < kMostHolds) {
        ::Sleep(kGapMs);
        CFileHolderProcess holder(m_log.Path(), kHoldMs);
        ASSERT_TRUE(holder.WaitForExit());
        ++holds;
        while (::WaitForSingleObject(team.done.get(), 0) == WAIT_OBJECT_0) ++writersDone;
    }
    ::SetEvent(team.last.get());
    team.ExpectAllExitWell();

    const SharedFile file = ReadSharedFile(m_log.Path());
    ExpectCompleteThreads(file, kProcesses, kCalls + 1);
    EXPECT_GE(file.queuedBlocks, 1u) << "lines written while the other program held the file wait in blocks";
    // Whichever process's writer met the other program's hold, each queued line was queued
    // and reported by the process that made it.
    ExpectEachProcessReportedItsQueuedLines(file, team.reports);
}

TEST_F(SharedLogFile, ManyThreadsOfOneProcessKeepEachThreadsOrderAndLastError) {
    constexpr unsigned kThreads = 32;
    constexpr unsigned kCalls = 100;
    OrvikUtils::UniqueHandle writer = StartWriter(Lines(kCalls, kThreads));
    ASSERT_TRUE(writer);
    EXPECT_EQ(ExitCode(writer.get()), 0) << "3: a traced call changed the thread's last error";
    ExpectCompleteThreads(ReadSharedFile(m_log.Path()), kThreads, kCalls);
}

// Each holder of a file's shared files is one copy among the file's writers, from its first ask
// to its end.
TEST(SharedFiles, CountTheCopiesThatWriteAFile) {
    TraceTests::CTempLogFile log{L"trelwin_alone"};
    const wchar_t* path = log.Path().c_str();
    CSharedFiles first;
    EXPECT_TRUE(first.Alone(path));
    // The resolved path in other letter case names the same file: still one copy.
    std::wstring shouted = log.Path();
    for (wchar_t& c : shouted) c = static_cast<wchar_t>(::towupper(c));
    EXPECT_TRUE(first.Alone(shouted.c_str()));
    EXPECT_TRUE(first.Alone(path));
    {
        CSharedFiles second;
        EXPECT_FALSE(second.Alone(path));
        EXPECT_FALSE(first.Alone(path));
        EXPECT_TRUE(first.LockFileIfShared(path)) << "a shared file's mutex is taken";
    }
    EXPECT_TRUE(first.Alone(path));
    EXPECT_FALSE(first.LockFileIfShared(path)) << "a lone writer takes no mutex";
}

// A file one copy writes alone, without the file's mutex and ring, and a second writer that
// joins it meanwhile: from the second's first line on both take the mutex, and every line of
// both is in the file, whole and in its thread's order.
TEST_F(SharedLogFile, SecondWriterJoiningAFileOneCopyWroteAloneLosesNothing) {
    constexpr unsigned kCalls = 3000;
    constexpr size_t kLinesBeforeJoining = 50;
    constexpr DWORD kPollMs = 5;
    OrvikUtils::UniqueHandle first = StartWriter(Lines(kCalls, 1));
    ASSERT_TRUE(first);
    for (DWORD waited = 0; waited < kWriterExitMs; waited += kPollMs) {
        if (TrelwinTest::SplitLines(TrelwinTest::ReadLogText(m_log.Path())).size() >= kLinesBeforeJoining) break;
        ::Sleep(kPollMs);
    }
    OrvikUtils::UniqueHandle second = StartWriter(Lines(kCalls, 1));
    ASSERT_TRUE(second);
    EXPECT_EQ(ExitCode(first.get()), 0);
    EXPECT_EQ(ExitCode(second.get()), 0);
    const std::vector<std::wstring> lines = TrelwinTest::SplitLines(TrelwinTest::ReadLogText(m_log.Path()));
    const std::wstring firstId = L"[" + std::to_wstring(::GetProcessId(first.get())) + L"]";
    const std::wstring secondId = L"[" + std::to_wstring(::GetProcessId(second.get())) + L"]";
    size_t firstsLast = 0;
    size_t secondsFirst = lines.size();
    for (size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].find(firstId) != std::wstring::npos) firstsLast = i;
        if (lines[i].find(secondId) != std::wstring::npos) secondsFirst = std::min(secondsFirst, i);
    }
    EXPECT_GE(secondsFirst, kLinesBeforeJoining) << "the first wrote alone before the second came";
    EXPECT_LT(secondsFirst, firstsLast) << "the second joined while the first still wrote";
    ExpectCompleteThreads(ReadSharedFile(m_log.Path()), 2, kCalls);
}

// A traced call's lines are in the file when it returns, also when another thread of the
// process wrote them with its own.
TEST_F(SharedLogFile, EveryCallReturnsWithItsLinesInTheFile) {
    constexpr unsigned kThreads = 8;
    constexpr unsigned kCalls = 25;
    OrvikUtils::UniqueHandle writer = StartWriter(L"checked " + std::to_wstring(kCalls) + L" " +
                                                  std::to_wstring(kThreads) + L" \"" + m_log.Path() + L"\"");
    ASSERT_TRUE(writer);
    EXPECT_EQ(ExitCode(writer.get()), 0) << "5: a call returned before its exit line was in the file";
    ExpectCompleteThreads(ReadSharedFile(m_log.Path()), kThreads, kCalls);
}

TEST_F(SharedLogFile, TwoLibraryCopiesInOneProcessShareTheFile) {
    constexpr unsigned kCalls = 200;
    OrvikUtils::UniqueHandle writer = StartWriter(L"copies " + std::to_wstring(kCalls));
    ASSERT_TRUE(writer);
    EXPECT_EQ(ExitCode(writer.get()), 0) << "3: last error changed, 4: no probe";
    const SharedFile file = ReadSharedFile(m_log.Path());
    ExpectCompleteThreads(file, 2, kCalls);
    size_t probeThreads = 0;
    for (const auto& entry : file.threads) probeThreads += entry.second.function == L"Probe::TracedLine" ? 1 : 0;
    EXPECT_EQ(probeThreads, 1u);
}

// The mutex is named by the file, however a writer spells its path: a holder given the
// path in capitals, in another process, keeps the mutex from this one until it is killed;
// then the abandoned mutex is had at once, and writers go on.
TEST_F(SharedLogFile, MutexOfAKilledWriterDoesNotStopOthers) {
    std::wstring shouted = m_log.Path();
    for (wchar_t& c : shouted) c = static_cast<wchar_t>(::towupper(c));
    const std::wstring heldName = L"trelwin_mutex_held_" + std::to_wstring(::GetCurrentProcessId());
    OrvikUtils::UniqueHandle held(::CreateEventW(nullptr, TRUE, FALSE, heldName.c_str()));
    OrvikUtils::UniqueHandle holder = StartWriter(L"hold-mutex \"" + shouted + L"\" " + heldName);
    ASSERT_TRUE(holder);
    HANDLE waits[] = {held.get(), holder.get()};
    ASSERT_EQ(::WaitForMultipleObjects(2, waits, FALSE, kWriterExitMs), WAIT_OBJECT_0);

    CSharedFiles files;
    EXPECT_FALSE(files.LockFile(m_log.Path().c_str())) << "the holder's mutex is this file's";
    ASSERT_TRUE(::TerminateProcess(holder.get(), 9));
    ASSERT_EQ(::WaitForSingleObject(holder.get(), kWriterExitMs), WAIT_OBJECT_0);
    EXPECT_TRUE(files.LockFile(m_log.Path().c_str())) << "an abandoned mutex is had";

    constexpr unsigned kCalls = 50;
    OrvikUtils::UniqueHandle writer = StartWriter(Lines(kCalls, 2));
    ASSERT_TRUE(writer);
    EXPECT_EQ(ExitCode(writer.get()), 0);
    ExpectCompleteThreads(ReadSharedFile(m_log.Path()), 2, kCalls);
}

// The writer for several processes' lines cannot open the file (another program holds it):
// it hands their lines back, and each process queues and reports its own, as its own open
// would have made it.
TEST_F(SharedLogFile, LinesComeBackToTheirProcessesWhenTheWriterCannotOpenTheFile) {
    constexpr unsigned kProcesses = 4;
    constexpr unsigned kCalls = 2;
    constexpr DWORD kHoldMs = 60000;
    constexpr DWORD kPollMs = 1;
    constexpr uint32_t kTogether = 2;
    CWriterTeam team(L"trelwin_back", kProcesses);
    ASSERT_TRUE(team.Ready());

    // The mutex held here gathers the writers' first lines in the ring.
    CSharedFiles files;
    OrvikUtils::MutexHold fileMutex = files.LockFile(m_log.Path().c_str());
    CLineRing* ring = files.Shared(m_log.Path().c_str()).ring;
    ASSERT_TRUE(fileMutex && ring);
    CFileHolderProcess holder(m_log.Path(), kHoldMs);
    ASSERT_TRUE(holder.holding());
    for (unsigned i = 0; i < kProcesses; ++i) ASSERT_TRUE(team.Start(m_log.Path(), kCalls));
    ::SetEvent(team.go.get());
    uint32_t order[kRingSlots];
    DWORD waited = 0;
    for (; ring->CollectWaiting(order) < kTogether && waited < kWriterExitMs; waited += kPollMs) ::Sleep(kPollMs);
    EXPECT_LT(waited, kWriterExitMs) << "lines of two processes wait in the ring at once";
    fileMutex.reset();

    for (unsigned i = 0; i < kProcesses; ++i)
        EXPECT_EQ(::WaitForSingleObject(team.done.get(), kWriterExitMs), WAIT_OBJECT_0);
    ASSERT_TRUE(holder.Stop());
    ::SetEvent(team.last.get());
    team.ExpectAllExitWell();
    const SharedFile file = ReadSharedFile(m_log.Path());
    ExpectCompleteThreads(file, kProcesses, kCalls + 1);
    EXPECT_EQ(file.queuedByProcess.size(), kProcesses) << "every process's first lines met the hold";
    ExpectEachProcessReportedItsQueuedLines(file, team.reports);
}

// A writer of the file's ring that takes the mutex, then the waiting slots of `slots` other
// writers as a writer does, and is killed before it marks them (log_line_writer's take-batch).
class CBatchTaker {
public:
    CBatchTaker(const std::wstring& path, unsigned slots, const std::wstring& mode) {
        const std::wstring id = mode + std::to_wstring(::GetCurrentProcessId());
        const std::wstring heldName = L"trelwin_batch_held_" + id;
        const std::wstring takenName = L"trelwin_batch_taken_" + id;
        m_held.reset(::CreateEventW(nullptr, TRUE, FALSE, heldName.c_str()));
        m_taken.reset(::CreateEventW(nullptr, TRUE, FALSE, takenName.c_str()));
        m_process = TrelwinTest::StartProgram(BesideProgram(kWriterProgram), L"take-batch \"" + path + L"\" " +
                                                                                 std::to_wstring(slots) + L" " + mode +
                                                                                 L" " + heldName + L" " + takenName);
    }
    // The mutex is held.
    bool Held() const { return m_held && m_taken && m_process && WaitOrEnd(m_held.get()); }
    // The other writers' slots are taken (and written or begun, as the mode says).
    bool Taken() const { return WaitOrEnd(m_taken.get()); }
    bool Kill() const {
        return ::TerminateProcess(m_process.get(), 9) &&
               ::WaitForSingleObject(m_process.get(), kWriterExitMs) == WAIT_OBJECT_0;
    }

private:
    bool WaitOrEnd(HANDLE event) const {
        HANDLE waits[] = {event, m_process.get()};
        return ::WaitForMultipleObjects(2, waits, FALSE, kWriterExitMs) == WAIT_OBJECT_0;
    }
    OrvikUtils::UniqueHandle m_held, m_taken, m_process;
};

// A writer that ended mid-batch, its slots taken and their texts written or not: the next
// writer has its abandoned mutex, finishes what it left, and every line is in the file once.
TEST_F(SharedLogFile, WriterKilledMidBatchLosesNoLineAndWritesNoneTwice) {
    constexpr unsigned kProcesses = 4;
    constexpr unsigned kCalls = 20;
    unsigned processes = 0;
    for (const std::wstring mode : {L"keep", L"write"}) {
        SCOPED_TRACE(std::string(mode.begin(), mode.end()));
        CBatchTaker taker(m_log.Path(), kProcesses, mode);
        ASSERT_TRUE(taker.Held());
        std::vector<OrvikUtils::UniqueHandle> writers;
        for (unsigned i = 0; i < kProcesses; ++i) writers.push_back(StartWriter(Lines(kCalls, 1)));
        ASSERT_TRUE(taker.Taken()) << "every writer's first line waits in the ring for the held mutex";
        ASSERT_TRUE(taker.Kill());
        ExpectExitWell(writers);
        processes += kProcesses;
        ExpectCompleteThreads(ReadSharedFile(m_log.Path()), processes, kCalls);
    }
}

// A writer killed after it began a slot's write and before the write itself, then a writer
// that gave up waiting for the mutex appends more than the slot's text before the next writer
// of the ring opens the file: that writer must still write the slot.
TEST_F(SharedLogFile, WriterKilledBeforeItsWriteLosesNoLineWhenAnotherAppendedMeanwhile) {
    constexpr unsigned kProcesses = 2;
    constexpr unsigned kCalls = 3;
    CBatchTaker taker(m_log.Path(), kProcesses, L"begin");
    ASSERT_TRUE(taker.Held());
    std::vector<OrvikUtils::UniqueHandle> writers;
    for (unsigned i = 0; i < kProcesses; ++i) writers.push_back(StartWriter(Lines(kCalls, 1)));
    ASSERT_TRUE(taker.Taken());
    // Its lines do not fit a slot: it waits for the held mutex in vain and appends without it.
    OrvikUtils::UniqueHandle overtaker = StartWriter(L"long " + std::to_wstring(kCalls));
    ASSERT_TRUE(overtaker);
    EXPECT_EQ(ExitCode(overtaker.get()), 0);
    ASSERT_TRUE(taker.Kill());
    ExpectExitWell(writers);
    ExpectCompleteThreads(ReadSharedFile(m_log.Path()), kProcesses + 1, kCalls);
}

}  // namespace
