// The performance counter in microseconds, as the log's counter column shows it: the
// counter's own value converted, not reduced to any start.
#pragma once
#include <cstdint>

namespace Fax {

uint64_t PerformanceMicroseconds();

// Milliseconds since a start taken with PerformanceMicroseconds (0 for a start ahead).
inline uint64_t MillisecondsSince(uint64_t startMicros) {
    uint64_t now = PerformanceMicroseconds();
    return now > startMicros ? (now - startMicros) / 1000 : 0;
}

}  // namespace Fax
