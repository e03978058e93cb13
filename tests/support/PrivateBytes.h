// The process's committed private memory, for tests that check that something stays bounded.
#pragma once
#include <windows.h>
#include <psapi.h>

namespace TrelwinTest {

// PagefileUsage: Wine leaves PrivateUsage at 0, and on Windows both are the commit charge.
inline SIZE_T PrivateBytes() {
    PROCESS_MEMORY_COUNTERS counters{};
    counters.cb = sizeof(counters);
    GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof(counters));
    return counters.PagefileUsage;
}

}  // namespace TrelwinTest
