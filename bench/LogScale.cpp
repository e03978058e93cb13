#include "bench/LogScale.h"

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <memory>
#include <vector>

#include "bench/Fail.h"
#include "bench/Harness.h"
#include "bench/ThreadTeam.h"
#include "bench/Workers.h"
#include "tools/common/ProductLibrary.h"

namespace Bench {

namespace {

constexpr double kLinesPerPair = 4;  // two traced calls, an entry and an exit line each
constexpr double kMedian = 0.5;
constexpr double kNinetyNinth = 0.99;

class TimedPairWorker : public Worker {
public:
    TimedPairWorker(const Tools::ProductLibrary& library, unsigned long pairs, DWORD pauseMs,
                    std::vector<double>& latencies)
        : m_library(library), m_pairs(pairs), m_pauseMs(pauseMs), m_latencies(latencies) {}
    void Prepare() override {
        if (!m_library.OpenBulk("loop")) Fail("OpenBulk(\"loop\") failed");
        m_latencies.reserve(m_pairs);
    }
    uint64_t Run() override {
        unsigned char buffer[kPairBytes] = {};
        for (unsigned long i = 0; i < m_pairs; ++i) {
            TrelCount length = kPairBytes;
            const int64_t start = ReadTicks();
            m_library.WriteBulk(buffer, &length);
            m_latencies.push_back(MicrosSince(start));
            length = kPairBytes;
            m_library.ReadBulk(buffer, &length);
            if (m_pauseMs) ::Sleep(m_pauseMs);
        }
        return m_pairs;
    }
    void Finish() override { m_library.CloseBulk(); }

private:
    const Tools::ProductLibrary& m_library;
    unsigned long m_pairs;
    DWORD m_pauseMs;
    std::vector<double>& m_latencies;
};

double Percentile(std::vector<double>& values, double share) {
    if (values.empty()) return 0;
    const size_t at = std::min(values.size() - 1, static_cast<size_t>(share * static_cast<double>(values.size())));
    std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(at), values.end());
    return values[at];
}

}  // namespace

int RunLogScale(const std::wstring& folder, int threads, unsigned long pairs, unsigned long pauseMs) {
    Tools::ProductLibrary library(folder);
    if (!library.Loaded()) Fail("cannot load trelwinfax32.dll from the given folder");
    std::vector<std::vector<double>> latencies(static_cast<size_t>(threads));
    std::atomic<size_t> next{0};
    const BatchResult result = RunTeam(threads, [&] {
        return std::make_unique<TimedPairWorker>(library, pairs, static_cast<DWORD>(pauseMs), latencies[next.fetch_add(1)]);
    });
    std::vector<double> all;
    for (const std::vector<double>& own : latencies) all.insert(all.end(), own.begin(), own.end());
    const double linesPerSecond = result.micros > 0 ? kLinesPerPair * result.operations * 1e6 / result.micros : 0;
    const double median = Percentile(all, kMedian);
    const double p99 = Percentile(all, kNinetyNinth);
    std::printf("threads %d, pause %lu ms: %.0f lines/s, WriteBulk median %.0f us, p99 %.0f us\n", threads, pauseMs,
                linesPerSecond, median, p99);
    return 0;
}

}  // namespace Bench
