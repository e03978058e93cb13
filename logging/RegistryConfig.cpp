#include "logging/RegistryConfig.h"

#include <shlwapi.h>

#include <cwchar>
#include <memory>
#include <new>

#include "utils/Handles.h"
#include "utils/StringUtils.h"

namespace OrvikLogging {

namespace {

bool OpenUserKey(const std::wstring& path, OrvikUtils::UniqueKey& key) {
    return ::RegOpenKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, KEY_READ, key.put()) == ERROR_SUCCESS;
}

bool CreateUserKey(const std::wstring& path, OrvikUtils::UniqueKey& key) {
    return ::RegCreateKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_READ, nullptr,
                             key.put(), nullptr) == ERROR_SUCCESS;
}

bool IsPending(const CSettingsRecord& settings) {
    return settings.logFile ? settings.logFile->pending : settings.pending;
}

// LogParmsPollTime in seconds (0 means the fallback), kept within 32-bit milliseconds.
void ReadPollInterval(CLogModule& module, HKEY rootKey) ORVIK_REQUIRES(module.lock) {
    uint32_t seconds = module.pollIntervalMs / 1000;
    ReadRegDword(rootKey, kPollTimeValue, seconds);
    if (seconds == 0) seconds = kFallbackPollSeconds;
    if (seconds > UINT32_MAX / 1000) seconds = UINT32_MAX / 1000;
    module.pollIntervalMs = seconds * 1000;
}

// The module key is the executable key itself when the module is named like the
// executable without its extension (exact comparison).
std::wstring ModuleKeyPath(const CLogModule& module, const std::wstring& executablePath) {
    const std::wstring& executable = module.executableFileName;
    const wchar_t* extension = ::PathFindExtensionW(executable.c_str());
    std::wstring stem = executable.substr(0, static_cast<size_t>(extension - executable.c_str()));
    if (module.moduleName == stem) return executablePath;
    return executablePath + L"\\" + module.moduleName;
}

void OpenModuleKey(const CSettingsRecord& defaults, const std::wstring& path, OrvikUtils::UniqueKey& key) {
    if (defaults.categoryMask & LOGF_CREATE_MODULE_KEY) CreateUserKey(path, key);
    else OpenUserKey(path, key);
}

// Root, executable and module levels into the default record, then the source files.
void ReadAllLevels(CLogModule& module, CRegValues& block) ORVIK_REQUIRES(module.lock) {
    CSettingsRecord* defaults = module.defaultSettings;
    OrvikUtils::UniqueKey rootKey;
    if (!OpenUserKey(kLoggingRootPath, rootKey)) return;
    ReadPollInterval(module, rootKey.get());
    ReadSettingsFromKey(defaults, rootKey.get(), block, nullptr);

    std::wstring executablePath = std::wstring(kLoggingRootPath) + L"\\" + module.executableFileName;
    std::wstring modulePath = ModuleKeyPath(module, executablePath);
    OrvikUtils::UniqueKey moduleKey;
    OpenModuleKey(*defaults, modulePath, moduleKey);
    OrvikUtils::UniqueKey executableKey;
    if (!OpenUserKey(executablePath, executableKey)) return;
    ReadSettingsFromKey(defaults, executableKey.get(), block, nullptr);
    if (CExtMonitorSettings* monitor = module.monitorBlock.View())
        monitor->Refresh(module.executableFileName.c_str(), executableKey.get());
    if (!moduleKey) return;
    ReadSettingsFromKey(defaults, moduleKey.get(), block, nullptr);
    ReadSourceFileSettings(block, modulePath, moduleKey.get(), *defaults);
}

uint64_t ToNumber(uint32_t low, uint32_t high) { return (static_cast<uint64_t>(high) << 32) | low; }

enum class LogFileLookup { Empty, Refused, Found };

// The configured name expanded and lower-cased into `expanded`; Refused when the
// name or its expansion does not fit, so no other, cut path is ever used.
LogFileLookup ExpandLogFileName(const std::wstring& name, std::wstring& expanded) {
    if (name.empty()) return LogFileLookup::Empty;
    if (name.size() >= kLogFileNameChars) return LogFileLookup::Refused;
    wchar_t buffer[kLogFileNameChars] = {};
    DWORD needed = ::ExpandEnvironmentStringsW(name.c_str(), buffer, kLogFileNameChars);
    if (needed > kLogFileNameChars) return LogFileLookup::Refused;
    if (needed == 0) {
        expanded = name;
    } else {
        buffer[kLogFileNameChars - 1] = L'\0';
        expanded = buffer;
    }
    OrvikUtils::MakeLowerCase(expanded);
    return expanded.empty() ? LogFileLookup::Empty : LogFileLookup::Found;
}

LogFileLookup FindOrAddLogFile(CRegValues& block, const std::wstring& name, CLogFileRecord*& found) {
    found = nullptr;
    std::wstring configured;
    LogFileLookup lookup = ExpandLogFileName(name, configured);
    if (lookup != LogFileLookup::Found) return lookup;
    for (CLogFileRecord* logFile : block.logFiles) {
        if (logFile && logFile->configuredName == configured) {
            found = logFile;
            return lookup;
        }
    }
    std::unique_ptr<CLogFileRecord> fresh(new CLogFileRecord());
    fresh->path = configured;
    fresh->configuredName = std::move(configured);
    block.logFiles.PushBack(fresh.get());
    found = fresh.release();
    return lookup;
}

}  // namespace

bool IsLineEnabled(CLogModule& module, const wchar_t* sourceName, uint32_t flags, CSettingsRecord** governing) {
    if (governing) *governing = nullptr;
    // The block's mutex is given back however the enable test ends.
    const auto block = module.settingsBlock.Lock();
    if (!block) return false;
    RefreshSettings(module, *block);
    CSettingsRecord* settings = FindSourceFileSettings(sourceName, module.defaultSettings, *block);
    if (governing) *governing = settings;
    const bool enabled = settings && (settings->categoryMask & flags) != 0;
    // Not before the first poll has filled the default record.
    if (module.settingsRead) {
        module.verdicts.Remember(sourceName, flags, CVerdict{enabled, settings}, block->pollStamp,
                                 module.pollIntervalMs);
    }
    return enabled;
}

bool IsLineWanted(CLogModule& module, const wchar_t* sourceName, uint32_t flags, CSettingsRecord*& governing) {
    governing = nullptr;
    if (const CRegValues* block = module.settingsBlock.View()) {
        CVerdict verdict;
        // An aligned 32-bit read; a copy attaching meanwhile is as if it came just after.
        if (module.verdicts.Recall(sourceName, flags, __atomic_load_n(&block->attachCount, __ATOMIC_ACQUIRE),
                                   ::GetTickCount(), verdict)) {
            if (verdict.enabled) governing = verdict.governing;
            return verdict.enabled && governing;
        }
    }
    CSettingsRecord* settings = nullptr;
    const bool enabled = IsLineEnabled(module, sourceName, flags, &settings) && settings;
    if (enabled) governing = settings;
    return enabled;
}

void RefreshSettings(CLogModule& module, CRegValues& block) {
    DWORD now = ::GetTickCount();
    CSettingsRecord* defaults = module.defaultSettings;
    if (!defaults) return;
    // A pending record forces only the module's first poll: a record whose lines are
    // all refused is never prepared, and re-reading the registry for it at every
    // enable test would make a line nobody wants cost a whole poll.
    const bool firstPoll = !module.settingsRead && IsPending(*defaults);
    // Unsigned arithmetic keeps the wrap of the tick count harmless.
    if (!firstPoll && now - block.pollStamp <= module.pollIntervalMs) return;
    block.pollStamp = now;
    module.verdicts.Forget();
    module.ResetDefaultSettings();
    ReadAllLevels(module, block);
    module.settingsRead = true;
    block.pollStamp = ::GetTickCount();
}

void ReadSettingsFromKey(CSettingsRecord* record, HKEY key, CRegValues& block, const CSettingsRecord* fallback) {
    if (!record || !key) return;
    ReadRegDword(key, kDetailLevelValue, record->detailLevel);
    ReadRegDword(key, kCategoriesValue, record->categoryMask);
    record->categoryMask |= LOGF_LEVEL_MASK;
    ReadRegDword(key, kOptionsValue, record->options);
    // Without a LogFileName here the record keeps the file it has (found by its
    // configured name, whatever path the writer resolved it to).
    CLogFileRecord* logFile = record->logFile;
    std::wstring name;
    if (ReadRegString(key, kLogFileNameValue, name) == ERROR_SUCCESS &&
        FindOrAddLogFile(block, name, logFile) == LogFileLookup::Refused) {
        record->logFile = nullptr;
        return;
    }
    record->logFile = logFile ? logFile : (fallback ? fallback->logFile : nullptr);
}

CLogFileRecord* FindOrAddLogFile(CRegValues& block, const std::wstring& name) {
    CLogFileRecord* found = nullptr;
    FindOrAddLogFile(block, name, found);
    return found;
}

void ReadSourceFileSettings(CRegValues& block, const std::wstring& modulePath, HKEY moduleKey,
                            const CSettingsRecord& templateSettings) {
    for (DWORD index = 0;; ++index) {
        wchar_t name[kLogFileNameChars] = {};
        DWORD nameChars = kLogFileNameChars;
        FILETIME written{};
        if (::RegEnumKeyExW(moduleKey, index, name, &nameChars, nullptr, nullptr, nullptr, &written) != ERROR_SUCCESS)
            return;
        OrvikUtils::MakeLowerCase(name, nameChars);
        CSettingsRecord* record = block.sourceFiles.Find(name, nameChars);
        std::unique_ptr<CSettingsRecord> fresh;
        if (record) {
            if (ToNumber(written.dwLowDateTime, written.dwHighDateTime) <=
                ToNumber(record->keyTimeLow, record->keyTimeHigh))
                continue;
        } else {
            fresh.reset(new CSettingsRecord(templateSettings));
            record = fresh.get();
        }
        OrvikUtils::UniqueKey subkey;
        if (!OpenUserKey(modulePath + L"\\" + std::wstring(name, nameChars), subkey)) continue;
        ReadSettingsFromKey(record, subkey.get(), block, &templateSettings);
        record->keyTimeLow = written.dwLowDateTime;
        record->keyTimeHigh = written.dwHighDateTime;
        block.sourceFiles.Store(name, nameChars, record);
        static_cast<void>(fresh.release());  // the block owns a new record now
    }
}

CSettingsRecord* FindSourceFileSettings(const wchar_t* sourceName, CSettingsRecord* defaultSettings,
                                        const CRegValues& block) {
    if (sourceName) {
        if (CSettingsRecord* own = block.sourceFiles.Find(sourceName, std::wcslen(sourceName))) return own;
    }
    return defaultSettings;
}

const std::wstring& LogFilePath(const CSettingsRecord& record) {
    // Built in place and never destroyed: lines may still be asked for during the
    // static teardown at unload. Empty, so it owns no memory.
    alignas(std::wstring) static unsigned char storage[sizeof(std::wstring)];
    static const std::wstring* const noPath = new (storage) std::wstring();
    return record.logFile ? record.logFile->path : *noPath;
}

void SetLogFilePath(CSettingsRecord& record, const std::wstring& path) {
    if (record.logFile) record.logFile->path = path;
}

}  // namespace OrvikLogging
