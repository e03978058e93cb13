#include "logging/CounterMicros.h"

#include <climits>

namespace OrvikLogging {

namespace {

// A remainder times 1,000,000 stays in range below this frequency (about 9.2 THz).
constexpr int64_t kExactFrequencyLimit = INT64_MAX / kMicrosPerSecond;

}  // namespace

int64_t CounterTicksToMicroseconds(int64_t ticks, int64_t frequency) {
    if (frequency <= 0) frequency = kMicrosPerSecond;
    // Whole seconds and the rest apart, so that no intermediate product overflows.
    const int64_t seconds = ticks / frequency;
    const int64_t restTicks = ticks % frequency;
    const int64_t restMicros =
        frequency <= kExactFrequencyLimit
            ? restTicks * kMicrosPerSecond / frequency
            : static_cast<int64_t>(static_cast<long double>(restTicks) * kMicrosPerSecond / frequency);
    int64_t micros = 0;
    if (__builtin_mul_overflow(seconds, kMicrosPerSecond, &micros) ||
        __builtin_add_overflow(micros, restMicros, &micros)) {
        return ticks < 0 ? INT64_MIN : INT64_MAX;
    }
    return micros;
}

}  // namespace OrvikLogging
