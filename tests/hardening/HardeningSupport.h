// What the hardening programs share: the library's configuration below this program's
// executable key (the root values they set are removed again), a scratch folder, and
// the line texts they look for.
#pragma once
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdint>
#include <string>

#include "logging/Settings.h"
#include "tests/logging/LoggingRegistry.h"

namespace Hardening {

constexpr wchar_t kModuleName[] = L"KavrelFaxAPI";
constexpr wchar_t kSourceFile[] = L"faxcompio";
constexpr uint32_t kEntryAndExit = OrvikLogging::LOGF_ENTRY | OrvikLogging::LOGF_EXIT;
constexpr wchar_t kOpenFailure[] = L"Unable to open log file:";
constexpr wchar_t kEntryText[] = L"(->) KavrelFax::WriteBulk";

inline std::wstring ModuleKey() { return LoggingTests::ExecutableKey() + L"\\" + kModuleName; }

// Entry and exit lines of the bulk channel into `logFile`, set at the module level.
inline void LogEntriesAndExitsTo(const std::wstring& logFile) {
    LoggingTests::WriteDword(ModuleKey(), L"LogCategories", kEntryAndExit);
    LoggingTests::WriteText(ModuleKey(), L"LogFileName", logFile);
}

inline std::wstring TempFolder() {
    wchar_t folder[MAX_PATH] = {};
    DWORD length = ::GetTempPathW(MAX_PATH, folder);
    return std::wstring(folder, length < MAX_PATH ? length : 0);
}

// A folder of this program's own in the temporary folder, emptied when it goes.
class ScratchFolder {
public:
    ScratchFolder() : m_path(TempFolder() + L"hardening-" + std::to_wstring(::GetCurrentProcessId())) {
        ::CreateDirectoryW(m_path.c_str(), nullptr);
    }
    ~ScratchFolder() {
        WIN32_FIND_DATAW found;
        HANDLE search = ::FindFirstFileW((m_path + L"\\*").c_str(), &found);
        if (search != INVALID_HANDLE_VALUE) {
            do {
                const std::wstring item = m_path + L"\\" + found.cFileName;
                ::SetFileAttributesW(item.c_str(), FILE_ATTRIBUTE_NORMAL);
                if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
                    ::DeleteFileW(item.c_str());
                } else if (found.cFileName[0] != L'.') {
                    ::RemoveDirectoryW(item.c_str());
                }
            } while (::FindNextFileW(search, &found));
            ::FindClose(search);
        }
        ::RemoveDirectoryW(m_path.c_str());
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    const std::wstring& Path() const { return m_path; }
    std::wstring operator/(const std::wstring& name) const { return m_path + L"\\" + name; }

private:
    std::wstring m_path;
};

// Each case starts and ends without any configuration of this program, and without
// the root values these programs set.
class ConfiguredCase : public ::testing::Test {
protected:
    void SetUp() override { Clean(); }
    void TearDown() override { Clean(); }
    static void Clean() {
        LoggingTests::DeleteTree(LoggingTests::ExecutableKey());
        for (const wchar_t* name :
             {L"LogParmsPollTime", L"LogInfoDetailLevel", L"LogCategories", L"LogOptions", L"LogFileName"}) {
            LoggingTests::DeleteValue(L"", name);
        }
    }
};

// Whether the platform refuses to write a read-only file. Wine maps the attribute to
// the file mode, which a process running as root writes all the same.
inline bool ReadOnlyIsEnforced(const std::wstring& path) {
    HANDLE file = ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return true;
    ::CloseHandle(file);
    return false;
}

}  // namespace Hardening
