// What logging costs on the data path, each figure against its limit measured in the
// same run: logging off, logging on, threads, memory.
#include <windows.h>

#include <cstdio>
#include <string>

#include "bench/Breakdown.h"
#include "bench/Fail.h"
#include "bench/Harness.h"
#include "bench/Limits.h"
#include "bench/LogFiles.h"
#include "bench/LoggingConfig.h"
#include "bench/ResultTable.h"
#include "bench/ThreadTeam.h"
#include "bench/Workers.h"
#include "logging/LineQueue.h"
#include "tests/support/ProductDll.h"

namespace Bench {

namespace {

constexpr int kThreadCounts[] = {1, 2, 4, 8};
// Pairs per thread and batch: batches of some tens of milliseconds under Wine.
constexpr uint64_t kPairsOff = 200;
constexpr uint64_t kPairsOn = 40;
constexpr uint64_t kLinesPerCall = 2;  // entry and exit
constexpr double kOffTarget = 1.25;
constexpr double kOnTarget = 0.8;

constexpr uint64_t kMemoryCalls = 100000;
constexpr uint64_t kMemoryWarmUpCalls = 10000;
constexpr uint64_t kQueuedLines = 10000;
// Growth that no leak of even one byte per call stays under over 100,000 calls.
constexpr double kNoGrowthAllowanceBytes = 64 * 1024;
// What the queue may hold: its characters, and a generous list and heap cost per line.
constexpr double kQueueLineOverheadBytes = 64;
constexpr double kQueueBoundBytes = OrvikLogging::CLineQueue::kMaxChars * sizeof(wchar_t) +
                                    OrvikLogging::CLineQueue::kMaxLines * kQueueLineOverheadBytes;
constexpr double kKiB = 1024;

std::string Label(const char* kind, int threads) {
    return std::string(kind) + ", " + std::to_string(threads) + (threads == 1 ? " thread" : " threads");
}

double PerSecond(double micros) { return micros > 0 ? 1e6 / micros : 0; }

void MeasureLoggingOff(ResultTable& table, const HarnessPlan& plan) {
    ConfigureLoggingOff();
    TrelwinTest::ProductDll library;
    if (!library.Loaded()) Fail("cannot load trelwinfax32.dll beside the reference device library");
    NamedMutex mutex;
    for (int threads : kThreadCounts) {
        Comparison c = CompareAlternating([&] { return RunTeam(threads, ProductPairs(library, kPairsOff, 1)); },
                                          [&] { return RunTeam(threads, DirectPairs(mutex, kPairsOff)); }, plan);
        if (threads == 1) {
            table.Add({"(1) logging off: 64-byte WriteBulk+ReadBulk", 2 * c.productMicros, 2 * c.limitMicros,
                       "us/pair", c.productMicros / c.limitMicros, Target::AtMost, kOffTarget});
        }
        table.Add({"(3) " + Label("logging off", threads) + ": calls/s", PerSecond(c.productMicros),
                   PerSecond(c.limitMicros), "calls/s", c.productMicros / c.limitMicros, Target::AtMost,
                   kOffTarget});
    }
}

void MeasureLoggingOn(ResultTable& table, const HarnessPlan& plan) {
    const std::wstring logFile = TempPath(L"trelwin_bench.log");
    ::DeleteFileW(logFile.c_str());
    ConfigureLoggingOn(logFile);
    TrelwinTest::ProductDll library;
    if (!library.Loaded()) Fail("cannot load trelwinfax32.dll beside the reference device library");
    // A trial run shows how long the library's lines are; the raw writer writes as many bytes.
    RunTeam(1, ProductPairs(library, kPairsOn, kLinesPerCall));
    const size_t lineBytes = AverageLineBytes(logFile);
    if (lineBytes == 0) Fail("logging on wrote no line");
    NamedMutex mutex;
    RawLineWriter writer(mutex, logFile, lineBytes);
    for (int threads : kThreadCounts) {
        const uint64_t lines = 2 * kPairsOn * kLinesPerCall;
        Comparison c =
            CompareAlternating([&] { return RunTeam(threads, ProductPairs(library, kPairsOn, kLinesPerCall)); },
                               [&] { return RunTeam(threads, RawLines(writer, lines)); }, plan);
        if (threads == 1) {
            table.Add({"(2) logging on: lines/s (" + std::to_string(lineBytes) + " bytes/line)",
                       PerSecond(c.productMicros), PerSecond(c.limitMicros), "lines/s",
                       c.limitMicros / c.productMicros, Target::AtLeast, kOnTarget});
        }
        table.Add({"(3) " + Label("logging on", threads) + ": calls/s", PerSecond(c.productMicros) / kLinesPerCall,
                   PerSecond(c.limitMicros) / kLinesPerCall, "calls/s", c.limitMicros / c.productMicros,
                   Target::AtLeast, kOnTarget});
    }
    ::DeleteFileW(logFile.c_str());
}

// Private bytes that `calls` traced calls on the loop channel add after a warm-up.
double GrowthOverCalls(const TrelwinTest::ProductDll& library, uint64_t warmUpCalls, uint64_t calls) {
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
        TrelwinTest::ProductDll library;
    if (!library.Loaded()) Fail("cannot load trelwinfax32.dll beside the reference device library");
        AddGrowthRow(table, "(4) private bytes: 100,000 calls, logging off",
                     GrowthOverCalls(library, kMemoryWarmUpCalls, kMemoryCalls), kNoGrowthAllowanceBytes);
    }
    {
        const std::wstring logFile = TempPath(L"trelwin_bench_memory.log");
        ::DeleteFileW(logFile.c_str());
        ConfigureLoggingOn(logFile);
        TrelwinTest::ProductDll library;
    if (!library.Loaded()) Fail("cannot load trelwinfax32.dll beside the reference device library");
        AddGrowthRow(table, "(4) private bytes: 100,000 calls, logging on",
                     GrowthOverCalls(library, kMemoryWarmUpCalls, kMemoryCalls), kNoGrowthAllowanceBytes);
        ::DeleteFileW(logFile.c_str());
    }
    {
        // A folder that does not exist: every open fails at once and every line is queued.
        ConfigureLoggingOn(TempPath(L"trelwin_bench_missing_folder\\unavailable.log"));
        TrelwinTest::ProductDll library;
    if (!library.Loaded()) Fail("cannot load trelwinfax32.dll beside the reference device library");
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
    HarnessPlan plan;
    ResultTable table;
    MeasureLoggingOff(table, plan);
    MeasureLoggingOn(table, plan);
    MeasureMemory(table);
    ConfigureLoggingOff();
    table.Print();
    return 0;
}
