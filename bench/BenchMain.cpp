// What logging costs on the data path, each figure against its limit measured in the
// same run: logging off, logging on, threads, memory.
#include <windows.h>

#include <cstdio>
#include <functional>
#include <string>

#include "bench/Breakdown.h"
#include "bench/Fail.h"
#include "bench/Harness.h"
#include "bench/LibraryBefore.h"
#include "bench/Limits.h"
#include "bench/LogFiles.h"
#include "bench/LogScale.h"
#include "bench/LoggingConfig.h"
#include "bench/ResultTable.h"
#include "bench/ThreadTeam.h"
#include "bench/Workers.h"
#include "logging/UnwrittenLines.h"
#include "tools/common/ProductLibrary.h"

namespace Bench {

namespace {

constexpr int kThreadCounts[] = {1, 2, 4, 8};
// Pairs per thread and batch: batches of some tens of milliseconds under Wine.
constexpr uint64_t kPairsOff = 200;
constexpr uint64_t kPairsOn = 40;
constexpr uint64_t kLinesPerCall = 2;  // entry and exit
constexpr double kOffTarget = 1.25;
// A lone writer's lines against the raw writer's with one mutex pass per line (row 2), and
// teams of threads against it (rows 3).
constexpr double kOnLoneTarget = 1.0;
constexpr double kOnTeamTarget = 0.8;
// The lone writer against the library built before: no slower.
constexpr double kBeforeTarget = 1.0;
constexpr int kBeforeBatches = 5;

constexpr uint64_t kMemoryCalls = 100000;
constexpr uint64_t kMemoryWarmUpCalls = 10000;
constexpr uint64_t kQueuedLines = 10000;
// Growth that no leak of even one byte per call stays under over 100,000 calls.
constexpr double kNoGrowthAllowanceBytes = 64 * 1024;
// What the queue may hold: its characters, and a generous list and heap cost per line.
constexpr double kQueueLineOverheadBytes = 64;
constexpr double kQueueBoundBytes = OrvikLogging::CUnwrittenLines::kMaxChars * sizeof(wchar_t) +
                                    OrvikLogging::CUnwrittenLines::kMaxLines * kQueueLineOverheadBytes;
constexpr double kKiB = 1024;

std::string Label(const char* kind, int threads) {
    return std::string(kind) + ", " + std::to_string(threads) + (threads == 1 ? " thread" : " threads");
}

double PerSecond(double micros) { return micros > 0 ? 1e6 / micros : 0; }

// The product beside the reference device library, or the benchmark stops.
void RequireLoaded(const Tools::ProductLibrary& library) {
    if (!library.Loaded()) Fail("cannot load trelwinfax32.dll beside the reference device library");
}

// Logging on to a fresh file in the temporary folder for the object's life.
class LoggingToFile {
public:
    explicit LoggingToFile(const wchar_t* name) : m_path(TempPath(name)) {
        ::DeleteFileW(m_path.c_str());
        ConfigureLoggingOn(m_path);
    }
    LoggingToFile(const LoggingToFile&) = delete;
    LoggingToFile& operator=(const LoggingToFile&) = delete;
    ~LoggingToFile() {
        ConfigureLoggingOff();
        ::DeleteFileW(m_path.c_str());
    }
    const std::wstring& Path() const { return m_path; }

private:
    std::wstring m_path;
};

// A team of `threads` through the library, and the limit's team under the module lock
// as the limit holds it.
using TeamBatch = std::function<BatchResult(int threads)>;
using LimitBatch = std::function<BatchResult(int threads, ModuleLock& lock)>;

// The rows of one workload: (1)/(2) from one thread, (3) for every team size. Ratios
// are against the limit that keeps the module lock as the library must; where threads
// meet, a row against the waits alone shows what that lock costs.
struct Workload {
    const char* kind;
    std::string firstRow;
    const char* firstUnit;
    double callsPerOperation;  // 1 for pairs' calls, 1/2 for lines (entry and exit)
    Target direction;
    double target;          // the rows (3)
    double firstRowTarget;  // the row (1) or (2)
    TeamBatch product;
    LimitBatch limit;
};

double Ratio(const Workload& w, const Comparison& c) {
    return w.direction == Target::AtMost ? c.productMicros / c.limitMicros : c.limitMicros / c.productMicros;
}

// The first row's figures: microseconds per pair for a cost, lines per second for a rate.
double FirstRowFigure(const Workload& w, double micros) {
    return w.direction == Target::AtMost ? 2 * micros : PerSecond(micros);
}

ResultRow CallsRow(const Workload& w, std::string name, const Comparison& c, Target direction) {
    return {std::move(name),
            PerSecond(c.productMicros) * w.callsPerOperation,
            PerSecond(c.limitMicros) * w.callsPerOperation,
            "calls/s",
            Ratio(w, c),
            direction,
            w.target};
}

void MeasureWorkload(ResultTable& table, const Workload& w, const HarnessPlan& plan) {
    ModuleLock held(true), left(false);
    for (int threads : kThreadCounts) {
        const Batch product = [&] { return w.product(threads); };
        const Comparison c = CompareAlternating(
            product, [&] { return w.limit(threads, held); }, plan);
        if (threads == 1) {
            table.Add({w.firstRow, FirstRowFigure(w, c.productMicros), FirstRowFigure(w, c.limitMicros), w.firstUnit,
                       Ratio(w, c), w.direction, w.firstRowTarget});
        }
        table.Add(CallsRow(w, "(3) " + Label(w.kind, threads) + ": calls/s", c, w.direction));
        if (threads == 1) continue;
        const Comparison alone = CompareAlternating(
            product, [&] { return w.limit(threads, left); }, plan);
        table.Add(CallsRow(w, "    same, limit without the module lock", alone, Target::Shown));
    }
}

void MeasureLoggingOff(ResultTable& table, const HarnessPlan& plan) {
    ConfigureLoggingOff();
    Tools::ProductLibrary library(Tools::ProgramFolder());
    RequireLoaded(library);
    NamedMutex mutex;
    const Workload off{
        "logging off",
        "(1) logging off: 64-byte WriteBulk+ReadBulk",
        "us/pair",
        1,
        Target::AtMost,
        kOffTarget,
        kOffTarget,
        [&](int threads) { return RunTeam(threads, ProductPairs(library, kPairsOff, 1)); },
        [&](int threads, ModuleLock& lock) { return RunTeam(threads, DirectPairs(lock, mutex, kPairsOff)); }};
    MeasureWorkload(table, off, plan);
}

// The limits pass real named mutexes, so no figure for a pass is assumed; the one they paid in
// this run is shown (a wineserver round trip under Wine, which differs by machine and load).
void PrintMutexPassCost(const NamedMutex& mutex, const HarnessPlan& plan) {
    constexpr uint64_t kPasses = 200;
    const double micros = MedianMicrosPerOp(
        [&] {
            return TimeCall([&] {
                for (uint64_t i = 0; i < kPasses; ++i) mutex.Pass();
                return kPasses;
            });
        },
        plan);
    std::printf("bench: one named-mutex pass (wait and release) cost %.1f us in this run, as the limits paid it\n",
                micros);
}

void RunLoggingOnPairs(uint64_t pairs) {
    LoggingToFile logging(L"trelwin_bench_profile.log");
    Tools::ProductLibrary library(Tools::ProgramFolder());
    RequireLoaded(library);
    BatchResult r = RunTeam(1, ProductPairs(library, pairs, kLinesPerCall));
    std::printf("%.2f us/line\n", r.micros / r.operations);
}

void MeasureLoggingOn(ResultTable& table, const HarnessPlan& plan) {
    LoggingToFile logging(L"trelwin_bench.log");
    const std::wstring& logFile = logging.Path();
    Tools::ProductLibrary library(Tools::ProgramFolder());
    RequireLoaded(library);
    // A trial run shows how long the library's lines are; the raw writer writes as many bytes.
    RunTeam(1, ProductPairs(library, kPairsOn, kLinesPerCall));
    const size_t lineBytes = AverageLineBytes(logFile);
    if (lineBytes == 0) Fail("logging on wrote no line");
    NamedMutex mutex;
    const uint64_t lines = 2 * kPairsOn * kLinesPerCall;
    const Workload on{"logging on",
                      "(2) logging on: lines/s (" + std::to_string(lineBytes) + " bytes/line)",
                      "lines/s",
                      1.0 / kLinesPerCall,
                      Target::AtLeast,
                      kOnTeamTarget,
                      kOnLoneTarget,
                      [&](int threads) { return RunTeam(threads, ProductPairs(library, kPairsOn, kLinesPerCall)); },
                      [&](int threads, ModuleLock& lock) {
                          RawLineWriter writer(lock, mutex, logFile, lineBytes, MutexPasses::kEnableTest);
                          return RunTeam(threads, RawLines(writer, lines));
                      }};
    MeasureWorkload(table, on, plan);
    PrintMutexPassCost(mutex, plan);
}

// The lone writer of row (2) through this build's library against the library built before,
// each batch in a process of its own, in alternation. Without a library to compare, the row
// says so.
void MeasureAgainstLibraryBefore(ResultTable& table) {
    const std::wstring before = LibraryBeforeFolder();
    const std::string name = "(2) same, against the library before: lines/s";
    if (before.empty()) {
        std::printf("%s: not measured (TRELWIN_LIBRARY_BEFORE names no folder)\n", name.c_str());
        return;
    }
    LoggingToFile logging(L"trelwin_bench_lone.log");
    const std::wstring now = Tools::ProgramFolder();
    const HarnessPlan plan{1, kBeforeBatches};
    const Comparison c = CompareAlternating([&] { return LoneBatchInChild(now, kPairsOn); },
                                            [&] { return LoneBatchInChild(before, kPairsOn); }, plan);
    table.Add({name, PerSecond(c.productMicros), PerSecond(c.limitMicros), "lines/s", c.limitMicros / c.productMicros,
               Target::AtLeast, kBeforeTarget});
}

// Private bytes that `calls` traced calls on the loop channel add after a warm-up.
double GrowthOverCalls(const Tools::ProductLibrary& library, uint64_t warmUpCalls, uint64_t calls) {
    if (!library.OpenBulk("loop")) Fail("OpenBulk(\"loop\") failed");
    RunProductPairs(library, warmUpCalls / 2);
    const size_t before = PrivateBytes();
    RunProductPairs(library, calls / 2);
    const size_t after = PrivateBytes();
    library.CloseBulk();
    return after > before ? static_cast<double>(after - before) : 0;
}

void AddGrowthRow(ResultTable& table, std::string name, double growth, double bound) {
    table.Add({std::move(name), growth / kKiB, bound / kKiB, "KiB", growth / bound, Target::AtMost, 1.0});
}

void MeasureMemory(ResultTable& table) {
    {
        ConfigureLoggingOff();
        Tools::ProductLibrary library(Tools::ProgramFolder());
        RequireLoaded(library);
        AddGrowthRow(table, "(4) private bytes: 100,000 calls, logging off",
                     GrowthOverCalls(library, kMemoryWarmUpCalls, kMemoryCalls), kNoGrowthAllowanceBytes);
    }
    {
        LoggingToFile logging(L"trelwin_bench_memory.log");
        Tools::ProductLibrary library(Tools::ProgramFolder());
        RequireLoaded(library);
        AddGrowthRow(table, "(4) private bytes: 100,000 calls, logging on",
                     GrowthOverCalls(library, kMemoryWarmUpCalls, kMemoryCalls), kNoGrowthAllowanceBytes);
    }
    {
        // A folder that does not exist: every open fails at once and every line is queued.
        LoggingToFile logging(L"trelwin_bench_missing_folder\\unavailable.log");
        Tools::ProductLibrary library(Tools::ProgramFolder());
        RequireLoaded(library);
        const uint64_t calls = kQueuedLines / kLinesPerCall;
        AddGrowthRow(table, "(4) private bytes: 10,000 lines queued", GrowthOverCalls(library, 2, calls),
                     kQueueBoundBytes);
        AddGrowthRow(table, "(4) private bytes: 10,000 more lines queued", GrowthOverCalls(library, 2, calls),
                     kNoGrowthAllowanceBytes);
    }
}

}  // namespace

}  // namespace Bench

int main(int argc, char** argv) {
    using namespace Bench;
    if (argc > 1 && std::string(argv[1]) == "--breakdown") {
        PrintCostBreakdown();
        return 0;
    }
    if (argc > 2 && std::string(argv[1]) == "--logging-on-pairs") {
        // Only the product with logging on, for a profiler attached from outside.
        RunLoggingOnPairs(std::stoull(argv[2]));
        return 0;
    }
    if (argc > 2 && std::string(argv[1]) == "--raw-lines") {
        NamedMutex mutex;
        ModuleLock lock(true);
        RawLineWriter writer(lock, mutex, TempPath(L"trelwin_bench_profile.log"), 136, MutexPasses::kEnableTest);
        RunTeam(1, RawLines(writer, std::stoull(argv[2])));
        return 0;
    }
    if (argc > 3 && std::string(argv[1]) == "--lone-batch") {
        // One batch of the lone writer, for MeasureAgainstLibraryBefore.
        const std::string folder = argv[2];
        return RunLoneBatch(std::wstring(folder.begin(), folder.end()), std::stoull(argv[3]));
    }
    if (argc > 4 && std::string(argv[1]) == "--log-scale") {
        const std::string folder = argv[2];
        return RunLogScale(std::wstring(folder.begin(), folder.end()), std::stoi(argv[3]), std::stoul(argv[4]),
                           argc > 5 ? std::stoul(argv[5]) : 0);
    }
    if (argc > 2 && std::string(argv[1]) == "--log-config") {
        // Logging on into the named file, for copies of --log-scale started at once.
        const std::string path = argv[2];
        ConfigureLoggingOn(std::wstring(path.begin(), path.end()));
        return 0;
    }
    if (argc > 1 && std::string(argv[1]) == "--log-off") {
        ConfigureLoggingOff();
        return 0;
    }
    HarnessPlan plan;
    ResultTable table;
    MeasureLoggingOff(table, plan);
    MeasureLoggingOn(table, plan);
    MeasureAgainstLibraryBefore(table);
    MeasureMemory(table);
    ConfigureLoggingOff();
    table.Print();
    const bool met = table.AllMet();
    std::printf("%s\n", met ? "bench: every target met" : "bench: a target was MISSED");
    return met ? 0 : 1;
}
