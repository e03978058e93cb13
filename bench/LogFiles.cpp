#include "bench/LogFiles.h"

#include <windows.h>
#include <psapi.h>

#include <vector>

#include "bench/Fail.h"
#include "utils/Handles.h"

namespace Bench {

std::wstring TempPath(const wchar_t* fileName) {
    wchar_t folder[MAX_PATH] = {};
    DWORD length = ::GetTempPathW(MAX_PATH, folder);
    if (length == 0 || length >= MAX_PATH) Fail("GetTempPathW");
    return std::wstring(folder, length) + fileName;
}

size_t AverageLineBytes(const std::wstring& path) {
    OrvikUtils::UniqueFile file(::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                              OPEN_EXISTING, 0, nullptr));
    if (!file) return 0;
    LARGE_INTEGER size{};
    if (!::GetFileSizeEx(file.get(), &size) || size.QuadPart == 0 || size.QuadPart > (64 << 20)) return 0;
    std::vector<wchar_t> text(static_cast<size_t>(size.QuadPart) / sizeof(wchar_t));
    DWORD read = 0;
    if (!::ReadFile(file.get(), text.data(), static_cast<DWORD>(text.size() * sizeof(wchar_t)), &read, nullptr))
        return 0;
    size_t lines = 0;
    for (size_t i = 1; i < text.size(); ++i) lines += text[i - 1] == L'\r' && text[i] == L'\n';
    return lines ? read / lines : 0;
}

size_t PrivateBytes() {
    PROCESS_MEMORY_COUNTERS_EX counters{};
    counters.cb = sizeof(counters);
    if (!::GetProcessMemoryInfo(::GetCurrentProcess(), reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&counters),
                                sizeof(counters)))
        Fail("GetProcessMemoryInfo");
    // Wine leaves PrivateUsage 0; PagefileUsage is the same commit charge on Windows.
    return counters.PrivateUsage ? counters.PrivateUsage : counters.PagefileUsage;
}

}  // namespace Bench
