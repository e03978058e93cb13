// The performance counter in microseconds, as the log's counter column shows it: the
// counter's own value converted, not reduced to any start. The system's clock and pause,
// behind one seam: PerformanceClockWin32.cpp in the product, PerformanceClockPosix.cpp in
// the native build of the fuzz targets.
#pragma once
#include <cstdint>

namespace Fax {

uint64_t PerformanceMicroseconds();
// The calling thread waits this long.
void PauseMilliseconds(uint32_t milliseconds);

// Milliseconds since a start taken with PerformanceMicroseconds (0 for a start ahead).
inline uint64_t MillisecondsSince(uint64_t startMicros) {
    uint64_t now = PerformanceMicroseconds();
    return now > startMicros ? (now - startMicros) / 1000 : 0;
}

}  // namespace Fax
