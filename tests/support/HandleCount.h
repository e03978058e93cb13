// The number of handles the test process holds, for checks that a load, an unload or a
// run of calls leaves none behind.
#pragma once
#include <windows.h>

namespace TrelwinTest {

inline DWORD ProcessHandleCount() {
    DWORD count = 0;
    ::GetProcessHandleCount(::GetCurrentProcess(), &count);
    return count;
}

}  // namespace TrelwinTest
