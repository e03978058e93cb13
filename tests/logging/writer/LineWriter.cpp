// log_line_writer.exe: a program carrying the logging library, for tests of one log file
// shared by threads, processes and library copies. Its module "LineWriter" takes its
// settings from the registry like any host's.
//
//   lines <count> <threads> <go event|-> [<done semaphore> <last event> [<report file>]]
//                                          each thread traces Writer::Line <count> times,
//                                          line numbers 1..count, once the event is set; with
//                                          the last two, it then releases the semaphore once,
//                                          waits for the event and traces line count+1, so that
//                                          lines queued at the end are brought out; the report
//                                          file gets "<process id> <open failures reported on
//                                          this process's debugger output>"
//   checked <count> <threads> <log file>   the same, and after each call the thread reads the
//                                          file (holding the file's mutex) for its exit lines
//   copies <count>                         one thread here and one through logprobe.dll
//                                          (a second copy of the library) trace <count> times
//   hold-mutex <path> <event>              takes the file's mutex, sets the event and
//                                          waits to be killed
//   long <count>                           one thread traces a function whose name is longer
//                                          than a slot of the file's ring <count> times
//   take-batch <path> <slots> <write|keep|begin> <held event> <taken event>
//                                          takes the file's mutex and sets the first event, then
//                                          takes <slots> waiting slots of the file's ring as a
//                                          writer does (and writes their texts, with "write";
//                                          begins the first one's write and writes nothing, with
//                                          "begin"), sets the second and waits to be killed
//                                          before it marks them: a writer ended mid-batch
// Exit code 0 when every traced call kept the thread's last error, 3 when one changed it,
// 5 when a call returned before its exit line was in the file.
#include <windows.h>

#include <atomic>
#include <cstdio>
#include <cwchar>
#include <string>
#include <thread>
#include <vector>

#include "DebugOutputCapture.h"
#include "LogFileReader.h"
#include "ModuleExport.h"
#include "logging/SharedFiles.h"
#include "logging/LineRing.h"
#include "logging/LogFunction.h"
#include "logging/LogModule.h"
#include "logging/LogWriter.h"
#include "utils/Handles.h"

namespace {
OrvikLogging::CLogSourceFile g_writerTag(L"LineWriter");
OrvikLogging::CLogModule g_writerModule("LineWriter");

constexpr int kUsage = 2;
constexpr int kLastErrorChanged = 3;
constexpr int kNoProbe = 4;
constexpr DWORD kGoWaitMs = 60000;
constexpr DWORD kHoldMutexMs = 60000;
constexpr DWORD kPollMs = 2;
// A last-error value per thread that no system call of the logging path sets.
constexpr DWORD kLastErrorBase = 0x20001000;

constexpr int kLineNotThere = 5;

std::atomic<bool> g_lastErrorChanged{false};
std::atomic<bool> g_lineNotThere{false};

// The file's text, read holding the file's mutex so that no writer meets this open. The reader counts
// among the file's copies from before the thread's first line, so that the writers take the
// mutex it reads with.
std::wstring ReadHoldingTheMutex(OrvikLogging::CSharedFiles& reader, const std::wstring& path) {
    const OrvikUtils::MutexHold fileMutex = reader.LockFile(path.c_str());
    return TrelwinTest::ReadLogText(path);
}

size_t Occurrences(const std::wstring& text, const std::wstring& part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::wstring::npos; at = text.find(part, at + part.size())) ++count;
    return count;
}

// Where a thread says it has made its lines, and waits to make the last one.
struct LastLine {
    HANDLE done = nullptr;
    HANDLE last = nullptr;
};

constexpr wchar_t kLineFunction[] = L"Writer::Line";
// Longer than a ring slot's text, so that its lines never go through the ring.
const std::wstring& LongFunctionName() {
    static const std::wstring name = L"Writer::Long" + std::wstring(OrvikLogging::kRingSlotChars, L'x');
    return name;
}

// With a path: after each call the file must hold as many of this thread's exit lines.
void TraceLines(unsigned count, DWORD lastError, const std::wstring& checkedPath, LastLine lastLine,
                const wchar_t* function) {
    wchar_t exitLine[64];
    std::swprintf(exitLine, 64, L"{tid: 0x%04X}       (<-) Writer::Line\r\n",
                  static_cast<unsigned>(::GetCurrentThreadId()));
    OrvikLogging::CSharedFiles reader;
    if (!checkedPath.empty()) reader.Shared(checkedPath.c_str());
    for (unsigned line = 1; line <= count; ++line) {
        ::SetLastError(lastError);
        { OrvikLogging::CLogFunction scope(function, line); }
        if (::GetLastError() != lastError) g_lastErrorChanged = true;
        if (!checkedPath.empty() && Occurrences(ReadHoldingTheMutex(reader, checkedPath), exitLine) != line)
            g_lineNotThere = true;
    }
    if (!lastLine.done) return;
    ::ReleaseSemaphore(lastLine.done, 1, nullptr);
    if (::WaitForSingleObject(lastLine.last, kGoWaitMs) != WAIT_OBJECT_0) return;
    OrvikLogging::CLogFunction scope(L"Writer::Line", count + 1);
}

int Outcome() {
    if (g_lastErrorChanged) return kLastErrorChanged;
    return g_lineNotThere ? kLineNotThere : 0;
}

// Writes the report of RunLines: how many open failures this process told its debugger.
void WriteReport(const wchar_t* reportPath, const TrelwinTest::CDebugOutputCapture& output) {
    unsigned failures = 0;
    for (const std::wstring& piece : output.Strings()) failures += piece == OrvikLogging::kOpenFailureIntro ? 1 : 0;
    FILE* report = _wfopen(reportPath, L"w");
    if (!report) return;
    std::fprintf(report, "%lu %u\n", static_cast<unsigned long>(::GetCurrentProcessId()), failures);
    std::fclose(report);
}

int RunLines(unsigned count, unsigned threads, const wchar_t* goEvent, const std::wstring& checkedPath,
             const wchar_t* doneName = nullptr, const wchar_t* lastName = nullptr,
             const wchar_t* reportPath = nullptr) {
    TrelwinTest::CDebugOutputCapture output;
    if (std::wcscmp(goEvent, L"-") != 0) {
        OrvikUtils::UniqueHandle go(::OpenEventW(SYNCHRONIZE, FALSE, goEvent));
        if (!go || ::WaitForSingleObject(go.get(), kGoWaitMs) != WAIT_OBJECT_0) return kUsage;
    }
    OrvikUtils::UniqueHandle done(doneName ? ::OpenSemaphoreW(SEMAPHORE_MODIFY_STATE, FALSE, doneName) : nullptr);
    OrvikUtils::UniqueHandle last(lastName ? ::OpenEventW(SYNCHRONIZE, FALSE, lastName) : nullptr);
    if (doneName && (!done || !last)) return kUsage;
    std::vector<std::thread> team;
    for (unsigned t = 0; t < threads; ++t)
        team.emplace_back(TraceLines, count, kLastErrorBase + t, checkedPath, LastLine{done.get(), last.get()},
                          kLineFunction);
    for (std::thread& thread : team) thread.join();
    if (reportPath) WriteReport(reportPath, output);
    return Outcome();
}

using ProbeLine = void (*)(unsigned lineNumber);

int RunCopies(unsigned count) {
    OrvikUtils::UniqueModule probe(::LoadLibraryW(L"logprobe.dll"));
    auto probeLine = probe ? TrelwinTest::ExportOf<ProbeLine>(probe.get(), "ProbeTracedLine") : nullptr;
    if (!probeLine) return kNoProbe;
    std::thread own(TraceLines, count, kLastErrorBase, std::wstring(), LastLine(), kLineFunction);
    std::thread other([&] {
        for (unsigned line = 1; line <= count; ++line) {
            ::SetLastError(kLastErrorBase + 1);
            probeLine(line);
            if (::GetLastError() != kLastErrorBase + 1) g_lastErrorChanged = true;
        }
    });
    own.join();
    other.join();
    return Outcome();
}

int RunLong(unsigned count) {
    TraceLines(count, kLastErrorBase, std::wstring(), LastLine(), LongFunctionName().c_str());
    return Outcome();
}

int HoldMutex(const wchar_t* path, const wchar_t* eventName) {
    OrvikLogging::CSharedFiles files;
    const OrvikUtils::MutexHold fileMutex = files.LockFile(path);
    if (!fileMutex) return kUsage;
    OrvikUtils::UniqueHandle held(::OpenEventW(EVENT_MODIFY_STATE, FALSE, eventName));
    if (held) ::SetEvent(held.get());
    ::Sleep(kHoldMutexMs);
    return 0;
}

enum class CBatchEnd { kKeep, kWrite, kBegin };

// Polls the ring for the other writers' lines, each waiting for the mutex this process
// holds, and takes <slots> of them.
int TakeBatch(const wchar_t* path, unsigned slots, CBatchEnd end, const wchar_t* heldName, const wchar_t* takenName) {
    OrvikLogging::CSharedFiles files;
    const OrvikUtils::MutexHold fileMutex = files.LockFile(path);
    OrvikLogging::CLineRing* ring = files.Shared(path).ring;
    OrvikUtils::UniqueHandle held(::OpenEventW(EVENT_MODIFY_STATE, FALSE, heldName));
    OrvikUtils::UniqueHandle taken(::OpenEventW(EVENT_MODIFY_STATE, FALSE, takenName));
    if (!fileMutex || !ring || !held || !taken) return kUsage;
    ::SetEvent(held.get());
    // Taken as they come, so that no owner gives up on the mutex meanwhile.
    uint32_t order[OrvikLogging::kRingSlots];
    uint32_t took[OrvikLogging::kRingSlots];
    bool mine[OrvikLogging::kRingSlots] = {};
    uint32_t count = 0;
    for (DWORD waited = 0; count < slots; waited += kPollMs) {
        if (waited >= kGoWaitMs) return kUsage;
        const uint32_t waiting = ring->CollectWaiting(order);
        for (uint32_t i = 0; i < waiting && count < slots; ++i) {
            if (mine[order[i]] || !ring->Take(order[i])) continue;
            mine[order[i]] = true;
            took[count++] = order[i];
        }
        ::Sleep(kPollMs);
    }
    OrvikLogging::CCountedFile file(ring, path);
    uint32_t fileEnd = file.OpenedEnd();
    if (end == CBatchEnd::kBegin) ring->BeginWrite(took[0], fileEnd, file.Number());
    for (uint32_t i = 0; i < count && end == CBatchEnd::kWrite; ++i) {
        ring->BeginWrite(took[i], fileEnd, file.Number());
        const OrvikLogging::CRingSlot& slot = ring->Slot(took[i]);
        DWORD written = 0;
        ::WriteFile(file.get(), slot.text, slot.chars * sizeof(wchar_t), &written, nullptr);
        fileEnd += written;
    }
    file.Close();
    ::SetEvent(taken.get());
    ::Sleep(kHoldMutexMs);
    return 0;
}

}  // namespace

OrvikLogging::CLogModule* const OrvikLogging::g_pLogModule = &g_writerModule;
OrvikLogging::CLogSourceFile* OrvikLogging::LibrarySourceFile() { return &g_writerTag; }

int wmain(int argc, wchar_t** argv) {
    const bool lines = std::wcscmp(argv[1], L"lines") == 0;
    if ((argc == 7 || argc == 8) && lines)
        return RunLines(static_cast<unsigned>(std::wcstoul(argv[2], nullptr, 10)),
                        static_cast<unsigned>(std::wcstoul(argv[3], nullptr, 10)), argv[4], std::wstring(), argv[5],
                        argv[6], argc == 8 ? argv[7] : nullptr);
    if (argc == 5 && (lines || std::wcscmp(argv[1], L"checked") == 0))
        return RunLines(static_cast<unsigned>(std::wcstoul(argv[2], nullptr, 10)),
                        static_cast<unsigned>(std::wcstoul(argv[3], nullptr, 10)), lines ? argv[4] : L"-",
                        lines ? std::wstring() : std::wstring(argv[4]));
    if (argc == 3 && std::wcscmp(argv[1], L"copies") == 0)
        return RunCopies(static_cast<unsigned>(std::wcstoul(argv[2], nullptr, 10)));
    if (argc == 3 && std::wcscmp(argv[1], L"long") == 0)
        return RunLong(static_cast<unsigned>(std::wcstoul(argv[2], nullptr, 10)));
    if (argc == 4 && std::wcscmp(argv[1], L"hold-mutex") == 0) return HoldMutex(argv[2], argv[3]);
    if (argc == 7 && std::wcscmp(argv[1], L"take-batch") == 0) {
        const CBatchEnd end = std::wcscmp(argv[4], L"write") == 0   ? CBatchEnd::kWrite
                              : std::wcscmp(argv[4], L"begin") == 0 ? CBatchEnd::kBegin
                                                                    : CBatchEnd::kKeep;
        return TakeBatch(argv[2], static_cast<unsigned>(std::wcstoul(argv[3], nullptr, 10)), end, argv[5], argv[6]);
    }
    return kUsage;
}
