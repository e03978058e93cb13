#include "tools/faxbulk/ProcessResources.h"

#include <windows.h>
#include <psapi.h>

#include <cstdint>

namespace FaxBulk {

namespace {

// Handle values are multiples of 4; faxbulk holds far fewer than this many.
constexpr uintptr_t kHandleValueStep = 4;
constexpr uintptr_t kHighestHandleValue = 16384;

unsigned OpenHandles() {
    unsigned count = 0;
    for (uintptr_t value = kHandleValueStep; value < kHighestHandleValue; value += kHandleValueStep) {
        DWORD flags = 0;
        if (GetHandleInformation(reinterpret_cast<HANDLE>(value), &flags)) ++count;
    }
    return count;
}

}  // namespace

std::string ProcessResourcesText() {
    PROCESS_MEMORY_COUNTERS counters{};
    counters.cb = sizeof(counters);
    const bool memory = GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof(counters)) != 0;
    return "private bytes " + (memory ? std::to_string(counters.PagefileUsage) : std::string("unknown")) +
           ", handles " + std::to_string(OpenHandles());
}

}  // namespace FaxBulk
