// The clock of a native build (the fuzz targets): the monotonic clock, which like the
// performance counter never steps back.
#include <time.h>

#include "fax/capture/PerformanceClock.h"

namespace Fax {

namespace {

constexpr uint64_t kMicrosPerSecond = 1000000;
constexpr uint64_t kNanosPerMicro = 1000;
constexpr long kNanosPerMilli = 1000000;

}  // namespace

uint64_t PerformanceMicroseconds() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<uint64_t>(now.tv_sec) * kMicrosPerSecond + static_cast<uint64_t>(now.tv_nsec) / kNanosPerMicro;
}

void PauseMilliseconds(uint32_t milliseconds) {
    timespec pause{static_cast<time_t>(milliseconds / 1000), static_cast<long>(milliseconds % 1000) * kNanosPerMilli};
    while (nanosleep(&pause, &pause) != 0) {
    }
}

}  // namespace Fax
