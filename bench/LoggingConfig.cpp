#include "bench/LoggingConfig.h"

#include <windows.h>

#include <cstdint>

#include "bench/Fail.h"
#include "logging/Settings.h"
#include "utils/Handles.h"

namespace Bench {

namespace {

constexpr wchar_t kLoggingRoot[] = L"Software\\Daxtel\\Orvik\\Logging";

void SetNumber(HKEY key, const wchar_t* name, uint32_t value) {
    DWORD data = value;
    if (::RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&data), sizeof(data)) != ERROR_SUCCESS)
        Fail("registry value");
}

void SetText(HKEY key, const wchar_t* name, const std::wstring& value) {
    const DWORD bytes = static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t));
    if (::RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()), bytes) != ERROR_SUCCESS)
        Fail("registry value");
}

}  // namespace

void ConfigureLoggingOff() { ::RegDeleteTreeW(HKEY_CURRENT_USER, kLoggingRoot); }

void ConfigureLoggingOn(const std::wstring& logFile) {
    using namespace OrvikLogging;
    ConfigureLoggingOff();
    OrvikUtils::UniqueKey root;
    if (::RegCreateKeyExW(HKEY_CURRENT_USER, kLoggingRoot, 0, nullptr, 0, KEY_WRITE, nullptr, root.put(), nullptr) !=
        ERROR_SUCCESS)
        Fail("registry key");
    SetNumber(root.get(), L"LogCategories", LOGF_ENTRY | LOGF_EXIT);
    SetNumber(root.get(), L"LogOptions", LOGO_DATE | LOGO_TIME | LOGO_THREAD_ID | LOGO_DURATION);
    SetText(root.get(), L"LogFileName", logFile);
}

}  // namespace Bench
