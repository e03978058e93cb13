// Writing the logging configuration of the test prefix (HKCU) the way a user would,
// below "Software\Daxtel\Orvik\Logging": paths are relative to that root ("" is the root
// itself, "x_tests.exe\\Module" a module key). A scratch key removes what it holds.
#pragma once
#include <windows.h>

#include <cstdint>
#include <string>

#include "logging/RegistryConfig.h"
#include "utils/Handles.h"

namespace TrelwinTest {

inline std::wstring LoggingPath(const std::wstring& relative) {
    std::wstring path = OrvikLogging::kLoggingRootPath;
    if (!relative.empty()) path += L"\\" + relative;
    return path;
}

// Creates the key (and those above it) when missing.
inline bool CreateLoggingKey(const std::wstring& relative, OrvikUtils::UniqueKey& key) {
    return ::RegCreateKeyExW(HKEY_CURRENT_USER, LoggingPath(relative).c_str(), 0, nullptr, 0, KEY_WRITE, nullptr,
                             key.put(), nullptr) == ERROR_SUCCESS;
}

inline bool WriteValue(const std::wstring& relative, const wchar_t* name, DWORD type, const void* data, DWORD bytes) {
    OrvikUtils::UniqueKey key;
    if (!CreateLoggingKey(relative, key)) return false;
    return ::RegSetValueExW(key.get(), name, 0, type, static_cast<const BYTE*>(data), bytes) == ERROR_SUCCESS;
}

inline bool WriteDword(const std::wstring& relative, const wchar_t* name, uint32_t value) {
    return WriteValue(relative, name, REG_DWORD, &value, sizeof(value));
}

inline bool WriteText(const std::wstring& relative, const wchar_t* name, const std::wstring& text,
                      DWORD type = REG_SZ) {
    return WriteValue(relative, name, type, text.c_str(), static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
}

inline void DeleteValue(const std::wstring& relative, const wchar_t* name) {
    OrvikUtils::UniqueKey key;
    if (::RegOpenKeyExW(HKEY_CURRENT_USER, LoggingPath(relative).c_str(), 0, KEY_SET_VALUE, key.put()) == ERROR_SUCCESS)
        ::RegDeleteValueW(key.get(), name);
}

inline void DeleteTree(const std::wstring& relative) {
    ::RegDeleteTreeW(HKEY_CURRENT_USER, LoggingPath(relative).c_str());
    ::RegDeleteKeyW(HKEY_CURRENT_USER, LoggingPath(relative).c_str());
}

// Removes the key when it holds neither subkeys nor values.
inline void DeleteKeyIfEmpty(const std::wstring& relative) {
    OrvikUtils::UniqueKey key;
    if (::RegOpenKeyExW(HKEY_CURRENT_USER, LoggingPath(relative).c_str(), 0, KEY_READ, key.put()) != ERROR_SUCCESS) {
        return;
    }
    DWORD subkeys = 0, values = 0;
    if (::RegQueryInfoKeyW(key.get(), nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr, &values, nullptr, nullptr,
                           nullptr, nullptr) != ERROR_SUCCESS ||
        subkeys != 0 || values != 0) {
        return;
    }
    key.reset();
    ::RegDeleteKeyW(HKEY_CURRENT_USER, LoggingPath(relative).c_str());
}

inline bool KeyExists(const std::wstring& relative) {
    OrvikUtils::UniqueKey key;
    return ::RegOpenKeyExW(HKEY_CURRENT_USER, LoggingPath(relative).c_str(), 0, KEY_READ, key.put()) == ERROR_SUCCESS;
}

// Removes a key tree below the root when made and when it goes.
class CScratchKey {
public:
    explicit CScratchKey(std::wstring relative) : m_relative(std::move(relative)) { DeleteTree(m_relative); }
    ~CScratchKey() { DeleteTree(m_relative); }
    CScratchKey(const CScratchKey&) = delete;
    CScratchKey& operator=(const CScratchKey&) = delete;
    const std::wstring& path() const { return m_relative; }
    std::wstring operator/(const std::wstring& child) const { return m_relative + L"\\" + child; }

private:
    std::wstring m_relative;
};

}  // namespace TrelwinTest
