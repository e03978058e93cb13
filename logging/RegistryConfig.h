// The registry configuration under HKEY_CURRENT_USER: the key tree (root,
// executable, module, source file), the poll that re-reads it, and the enable test
// that every logging call asks first.
#pragma once
#include <windows.h>

#include <cstdint>
#include <string>

#include "logging/LogModule.h"
#include "logging/RegValues.h"
#include "logging/RegistryValues.h"
#include "logging/Settings.h"

namespace OrvikLogging {

inline constexpr wchar_t kLoggingRootPath[] = L"Software\\Daxtel\\Orvik\\Logging";
inline constexpr wchar_t kPollTimeValue[] = L"LogParmsPollTime";
inline constexpr wchar_t kDetailLevelValue[] = L"LogInfoDetailLevel";
inline constexpr wchar_t kCategoriesValue[] = L"LogCategories";
inline constexpr wchar_t kOptionsValue[] = L"LogOptions";
inline constexpr wchar_t kLogFileNameValue[] = L"LogFileName";

// Configured log file names and their expansions must fit this many characters
// with their terminator; longer ones are refused, never cut.
constexpr size_t kLogFileNameChars = MAX_PATH;
constexpr uint32_t kFallbackPollSeconds = 30;

// Is a line with these flags from this source file (a lower-cased tag name, or
// null) wanted? `governing` (may be null) receives the record that governs it, also
// when the answer is no; null when the module has no settings block. Call with the
// module's lock held. Throws std::bad_alloc from the poll.
bool IsLineEnabled(CLogModule& module, const wchar_t* sourceName, uint32_t flags, CSettingsRecord** governing)
    ORVIK_REQUIRES(module.lock);

// IsLineEnabled's answer, without the wait on the block's mutex when this module's last
// enable tests found it and it surely still holds (logging/VerdictMemo.h). `governing`
// receives the record that governs the line when it is wanted, null otherwise. Call with the
// module's lock held. Throws std::bad_alloc from the poll.
bool IsLineWanted(CLogModule& module, const wchar_t* sourceName, uint32_t flags, CSettingsRecord*& governing)
    ORVIK_REQUIRES(module.lock);

// The registry poll, on the locked settings block; polls only when due.
void RefreshSettings(CLogModule& module, CRegValues& block) ORVIK_REQUIRES(module.lock);

// Reads the four settings values of one key into the record.
void ReadSettingsFromKey(CSettingsRecord* record, HKEY key, CRegValues& block, const CSettingsRecord* fallback);

// The log-file record configured under this name (environment variables expanded,
// lower-cased), made when new. Null for an empty name or one that does not fit.
CLogFileRecord* FindOrAddLogFile(CRegValues& block, const std::wstring& name);

// Reads every source-file subkey of the module key.
void ReadSourceFileSettings(CRegValues& block, const std::wstring& modulePath, HKEY moduleKey,
                            const CSettingsRecord& templateSettings);

// The source file's own record when the map has exactly this name, else the default.
CSettingsRecord* FindSourceFileSettings(const wchar_t* sourceName, CSettingsRecord* defaultSettings,
                                        const CRegValues& block);

// The path of the record's log file, empty when it has none; the writer replaces
// it by the resolved path (nothing happens for a record without a log file).
const std::wstring& LogFilePath(const CSettingsRecord& record);
void SetLogFilePath(CSettingsRecord& record, const std::wstring& path);

}  // namespace OrvikLogging
