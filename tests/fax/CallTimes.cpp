/*
 * Measures three channel calls by putting timing wrappers in front of the real exports.
 * TimedExports must run first: it stores the counter frequency and the address of the real table,
 * which the wrappers use unchecked. Each wrapper holds a Stopwatch whose destructor adds the
 * elapsed microseconds to that call's shared histogram of atomic counters. PrintCallTimes later
 * sums the buckets and reads median and p99 from them, so its figures are the lower edges of
 * buckets.
 */
#include "tests/fax/CallTimes.h"

#include <windows.h>

#include <array>
#include <atomic>
#include <cstdint>

namespace FaxChannels {

namespace {

enum Call { kWriteBulk, kReadBulk, kBytesAvailable, kCallCount };
const char* const kCallNames[kCallCount] = {"WriteBulk", "ReadBulk", "BytesAvailable"};

// Microseconds below kExactLimit each have a bucket; above, every power of two is split into
// kStepsPerOctave buckets, up to 2^31 us.
constexpr uint32_t kExactLimit = 1024;
// The base-2 logarithm of kExactLimit; the two must change together.
constexpr uint32_t kExactBits = 10;
constexpr uint32_t kStepBits = 5;
constexpr uint32_t kStepsPerOctave = 1u << kStepBits;
// 1024 exact buckets and 22 octaves (bits 10 to 31) of 32 steps: 1728.
constexpr uint32_t kBuckets = kExactLimit + (32 - kExactBits) * kStepsPerOctave;

using Histogram = std::array<std::atomic<uint32_t>, kBuckets>;
Histogram g_histograms[kCallCount];
const Fax::BulkExports* g_real = nullptr;
LARGE_INTEGER g_frequency;

uint32_t HighestBit(uint64_t value) {
    uint32_t bit = 0;
    while (value >>= 1) ++bit;
    return bit;
}

uint32_t BucketOf(uint64_t microseconds) {
    if (microseconds < kExactLimit) return static_cast<uint32_t>(microseconds);
    // Longer times are put into the last octave, which keeps the index at 1727 or below.
    const uint32_t octave = HighestBit(microseconds) < 31 ? HighestBit(microseconds) : 31;
    // The five bits after the leading one pick the step. For 1500 us the octave is 10, 1500 >> 5
    // is 46, the step 14 and the bucket 1038.
    const uint32_t step = static_cast<uint32_t>(microseconds >> (octave - kStepBits)) & (kStepsPerOctave - 1);
    return kExactLimit + (octave - kExactBits) * kStepsPerOctave + step;
}

// The inverse of BucketOf, rounding down: bucket 1038 gives (32 + 14) << 5 = 1472 us for a call of
// 1500.
uint64_t LowestMicrosecondsOf(uint32_t bucket) {
    if (bucket < kExactLimit) return bucket;
    const uint32_t octave = kExactBits + (bucket - kExactLimit) / kStepsPerOctave;
    const uint64_t step = (bucket - kExactLimit) % kStepsPerOctave;
    return (kStepsPerOctave + step) << (octave - kStepBits);
}

// Counts the microseconds from its making to its end into the call's histogram.
class Stopwatch {
public:
    explicit Stopwatch(Call call) : m_call(call) { ::QueryPerformanceCounter(&m_start); }
    Stopwatch(const Stopwatch&) = delete;
    Stopwatch& operator=(const Stopwatch&) = delete;
    // Runs after the wrapper's return value has been computed, so the real call lies inside the
    // measured span.
    ~Stopwatch() {
        const DWORD lastError = ::GetLastError();  // the caller may look at the call's own error
        LARGE_INTEGER end;
        ::QueryPerformanceCounter(&end);
        // Multiplying before dividing keeps short calls from becoming zero: 25 ticks at 10 MHz
        // give 2 us.
        const uint64_t microseconds =
            static_cast<uint64_t>(end.QuadPart - m_start.QuadPart) * 1000000 / g_frequency.QuadPart;
        // Relaxed order is enough, as the counters are independent and guard no other data.
        g_histograms[m_call][BucketOf(microseconds)].fetch_add(1, std::memory_order_relaxed);
        ::SetLastError(lastError);
    }

private:
    Call m_call;
    LARGE_INTEGER m_start;
};

TrelBool __cdecl TimedWriteBulk(const void* buffer, TrelCount* length) {
    const Stopwatch watch(kWriteBulk);
    return g_real->WriteBulk(buffer, length);
}

TrelBool __cdecl TimedReadBulk(void* buffer, TrelCount* length) {
    const Stopwatch watch(kReadBulk);
    return g_real->ReadBulk(buffer, length);
}

TrelCount __cdecl TimedBytesAvailable() {
    const Stopwatch watch(kBytesAvailable);
    return g_real->BytesAvailable();
}

// The smallest value with at least `fraction` of the calls at or below it (nearest rank).
uint64_t Percentile(const Histogram& histogram, uint64_t total, double fraction) {
    // Rounds up to a whole rank: for 5 calls and 0.50, 2.5 becomes rank 3.
    const uint64_t rank = static_cast<uint64_t>(fraction * static_cast<double>(total) + 0.999999);
    uint64_t seen = 0;
    for (uint32_t bucket = 0; bucket < kBuckets; ++bucket) {
        seen += histogram[bucket].load(std::memory_order_relaxed);
        if (seen >= rank && seen > 0) return LowestMicrosecondsOf(bucket);
    }
    // Reached when no call was counted; the report then shows 0.
    return 0;
}

}  // namespace

Fax::BulkExports TimedExports(const Fax::BulkExports& real) {
    ::QueryPerformanceFrequency(&g_frequency);
    g_real = &real;
    // Starting from a copy leaves the other exports pointing straight at the real functions.
    Fax::BulkExports timed = real;
    timed.WriteBulk = TimedWriteBulk;
    timed.ReadBulk = TimedReadBulk;
    timed.BytesAvailable = TimedBytesAvailable;
    return timed;
}

void PrintCallTimes(std::FILE* out) {
    for (int call = 0; call < kCallCount; ++call) {
        uint64_t total = 0;
        for (const std::atomic<uint32_t>& count : g_histograms[call]) total += count.load(std::memory_order_relaxed);
        std::fprintf(out, "calls: %s %llu, median %llu us, p99 %llu us\n", kCallNames[call],
                     static_cast<unsigned long long>(total),
                     static_cast<unsigned long long>(Percentile(g_histograms[call], total, 0.50)),
                     static_cast<unsigned long long>(Percentile(g_histograms[call], total, 0.99)));
    }
}

}  // namespace FaxChannels
