#include "tools/faxbulk/ProcessResources.h"

#include <windows.h>
#include <psapi.h>

namespace FaxBulk {

std::string ProcessResourcesText() {
    PROCESS_MEMORY_COUNTERS counters{};
    counters.cb = sizeof(counters);
    DWORD handles = 0;
    const bool memory = GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof(counters)) != 0;
    const bool counted = GetProcessHandleCount(GetCurrentProcess(), &handles) != 0;
    return "private bytes " + (memory ? std::to_string(counters.PagefileUsage) : std::string("unknown")) +
           ", handles " + (counted ? std::to_string(handles) : std::string("unknown"));
}

}  // namespace FaxBulk
