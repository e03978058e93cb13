#include "fax/capture/PerformanceClock.h"

#include <windows.h>

namespace Fax {

namespace {

constexpr uint64_t kMicrosPerSecond = 1000000;

uint64_t CounterFrequency() {
    static const uint64_t frequency = [] {
        LARGE_INTEGER asked;
        return ::QueryPerformanceFrequency(&asked) && asked.QuadPart > 0 ? static_cast<uint64_t>(asked.QuadPart)
                                                                         : kMicrosPerSecond;
    }();
    return frequency;
}

}  // namespace

uint64_t PerformanceMicroseconds() {
    LARGE_INTEGER now;
    ::QueryPerformanceCounter(&now);
    const uint64_t ticks = static_cast<uint64_t>(now.QuadPart);
    const uint64_t frequency = CounterFrequency();
    // Whole seconds and the rest apart, so that the product cannot overflow.
    return ticks / frequency * kMicrosPerSecond + ticks % frequency * kMicrosPerSecond / frequency;
}

void PauseMilliseconds(uint32_t milliseconds) { ::Sleep(milliseconds); }

}  // namespace Fax
