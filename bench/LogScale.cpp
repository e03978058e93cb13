#include "bench/LogScale.h"

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <memory>
#include <thread>
#include <vector>

#include "bench/Fail.h"
#include "bench/Harness.h"
#include "bench/ThreadTeam.h"
#include "bench/Workers.h"
#include "tools/common/ProductLibrary.h"
#include "utils/Handles.h"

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

// While the team runs: a wait on and release of a mutex of its own every few milliseconds, the
// two wineserver round trips that every accepted line's enable test makes under the module's
// lock, timed under the same load.
class MutexPassSampler {
public:
    MutexPassSampler() : m_mutex(::CreateMutexW(nullptr, FALSE, nullptr)) {
        if (!m_mutex) Fail("CreateMutexW failed");
        m_passes.reserve(kMostPasses);
        m_thread = std::thread([this] { Sample(); });
    }
    ~MutexPassSampler() { Stop(); }
    MutexPassSampler(const MutexPassSampler&) = delete;
    MutexPassSampler& operator=(const MutexPassSampler&) = delete;

    // The passes' durations in microseconds, once the sampler has stopped.
    std::vector<double>& Stop() {
        m_stop.store(true);
        if (m_thread.joinable()) m_thread.join();
        return m_passes;
    }

private:
    static constexpr size_t kMostPasses = 100000;
    static constexpr DWORD kPassIntervalMs = 2;
    static constexpr DWORD kWaitMs = 50;  // as the enable test waits for the block's mutex

    void Sample() {
        while (!m_stop.load() && m_passes.size() < kMostPasses) {
            const int64_t start = ReadTicks();
            {
                const OrvikUtils::MutexHold hold = OrvikUtils::WaitForMutex(m_mutex.get(), kWaitMs);
                if (!hold) Fail("a mutex of the sampler's own was not had");
            }
            m_passes.push_back(MicrosSince(start));
            ::Sleep(kPassIntervalMs);
        }
    }

    OrvikUtils::UniqueHandle m_mutex;
    std::vector<double> m_passes;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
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
    MutexPassSampler sampler;
    const BatchResult result = RunTeam(threads, [&] {
        return std::make_unique<TimedPairWorker>(library, pairs, static_cast<DWORD>(pauseMs),
                                                 latencies[next.fetch_add(1)]);
    });
    std::vector<double>& passes = sampler.Stop();
    std::vector<double> all;
    for (const std::vector<double>& own : latencies) all.insert(all.end(), own.begin(), own.end());
    const double linesPerSecond = result.micros > 0 ? kLinesPerPair * result.operations * 1e6 / result.micros : 0;
    const double median = Percentile(all, kMedian);
    const double p99 = Percentile(all, kNinetyNinth);
    const double passMedian = Percentile(passes, kMedian);
    const double passP99 = Percentile(passes, kNinetyNinth);
    // Each line's enable test makes one pass under the module's lock, one line after another.
    const double lockShare = linesPerSecond * passMedian / 1e6;
    std::printf(
        "threads %d, pause %lu ms: %.0f lines/s, WriteBulk median %.0f us, p99 %.0f us; a mutex pass "
        "meanwhile median %.0f us, p99 %.0f us: the lines' passes alone hold the module's lock %.0f %% "
        "of the time\n",
        threads, pauseMs, linesPerSecond, median, p99, passMedian, passP99, lockShare * 100);
    return 0;
}

}  // namespace Bench
