// Performance-counter ticks as microseconds, for the counter and elapsed columns of a line.
#pragma once
#include <cstdint>

namespace OrvikLogging {

constexpr int64_t kMicrosPerSecond = 1000000;

// ticks * 1,000,000 / frequency, truncated, exact wherever the result fits in 64 bits
// (saturated where it does not); a frequency of 0 or less counts as 1,000,000.
int64_t CounterTicksToMicroseconds(int64_t ticks, int64_t frequency);

}  // namespace OrvikLogging
