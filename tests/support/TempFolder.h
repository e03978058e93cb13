// The temporary folder of the test prefix, with its trailing backslash.
#pragma once
#include <windows.h>

#include <string>

namespace TrelwinTest {

inline std::wstring TempFolder() {
    wchar_t folder[MAX_PATH] = {};
    const DWORD length = ::GetTempPathW(MAX_PATH, folder);
    return std::wstring(folder, length < MAX_PATH ? length : 0);
}

}  // namespace TrelwinTest
