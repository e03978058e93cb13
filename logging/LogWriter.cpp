#include "logging/LogWriter.h"

#include <windows.h>
#include <psapi.h>
#include <shlobj.h>
#include <shlwapi.h>

#include <algorithm>
#include <iterator>
#include <memory>
#include <utility>

#include "logging/LineComposer.h"
#include "logging/LogModule.h"
#include "logging/RegistryConfig.h"
#include "utils/DiskFile.h"
#include "utils/FileVersionInfo.h"
#include "utils/ScopeExit.h"
#include "utils/StringUtils.h"

namespace OrvikLogging {

using OrvikUtils::IsInDeviceNamespace;
using OrvikUtils::UniqueHandle;

namespace {

// Header labels, right-aligned in 18 characters.
constexpr wchar_t kModuleFileLabel[] = L"Module File Name: ";
constexpr wchar_t kCommandLineLabel[] = L"    Command Line: ";
constexpr wchar_t kFileVersionLabel[] = L"    File Version: ";
constexpr wchar_t kProcessIdLabel[] = L"      Process ID: ";
constexpr wchar_t kBuiltOnLabel[] = L"        Built on: ";
constexpr wchar_t kLogFileLabel[] = L"   Log File Name: <";
constexpr wchar_t kLogFileLabelEnd[] = L">";
constexpr wchar_t kLoadedModuleLabel[] = L"   Loaded Module: ";
constexpr wchar_t kFileSizeFormat[] = L" (%ld bytes)";
// All-users application data, made if missing.
constexpr int kCommonAppDataFolder = CSIDL_COMMON_APPDATA | CSIDL_FLAG_CREATE;

// Prefix (appended by `appendPrefix`), indentation, text and line end in one text with room
// for them all, made once per line: the debugger copy, the file and the queue all take it,
// and the file gets it in one write.
template <typename AppendPrefix>
std::wstring ComposeWholeLine(CLogModule& module, size_t prefixRoom, const std::wstring& text,
                              AppendPrefix appendPrefix) ORVIK_REQUIRES(module.lock) {
    const CIndentation indentation = CurrentIndentation(module);
    std::wstring line;
    line.reserve(prefixRoom + indentation.size() + text.size() + std::size(kLineEnd));
    appendPrefix(line);
    line.append(indentation.c_str(), indentation.size()).append(text).append(kLineEnd);
    return line;
}

std::wstring CompleteLine(CLogModule& module, const std::wstring& prefix, const std::wstring& text)
    ORVIK_REQUIRES(module.lock) {
    return ComposeWholeLine(module, prefix.size(), text, [&](std::wstring& line) { line.append(prefix); });
}

// The prefix made straight into the line, with room for the widest one.
std::wstring MakeLine(CLogModule& module, const CSettingsRecord& settings, uint32_t flags, uint32_t lineNumber,
                      const std::wstring& text) ORVIK_REQUIRES(module.lock) {
    return ComposeWholeLine(module, kWidestPrefixChars, text, [&](std::wstring& line) {
        module.lock.AssertHeld();
        AppendLinePrefix(module, settings.options, flags, lineNumber, line);
    });
}

// Splits a configured path into the folder and the file name a unique name is made from.
bool SplitForUniqueName(const std::wstring& path, std::wstring& folder, std::wstring& fileName) {
    if (::PathIsFileSpecW(path.c_str())) {
        wchar_t appData[MAX_PATH] = {};
        if (FAILED(::SHGetFolderPathW(nullptr, kCommonAppDataFolder, nullptr, SHGFP_TYPE_CURRENT, appData))) {
            return false;
        }
        folder = appData;
        fileName = path;
        return true;
    }
    fileName = ::PathFindFileNameW(path.c_str());
    folder = path;
    ::PathRemoveFileSpecW(&folder[0]);
    folder.resize(wcslen(folder.c_str()));
    return true;
}

// An existing file's path in long form, with no 8.3 short parts.
bool LongForm(const wchar_t* path, std::wstring& longPath) {
    wchar_t longName[MAX_PATH] = {};
    DWORD length = ::GetLongPathNameW(path, longName, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) return false;
    longPath.assign(longName, length);
    return true;
}

// A new empty file "<first three characters><hex>.TMP" in the path's folder, in long form.
bool MakeUniqueFile(const std::wstring& path, std::wstring& uniquePath) {
    std::wstring folder, fileName;
    if (!SplitForUniqueName(path, folder, fileName)) return false;
    // The system would create the name in a device's namespace (a pipe, a volume).
    if (IsInDeviceNamespace(folder.c_str())) return false;
    wchar_t tempName[MAX_PATH] = {};
    if (!::GetTempFileNameW(folder.c_str(), fileName.c_str(), 0, tempName)) return false;
    return LongForm(tempName, uniquePath);
}

// Makes the record's path name the file, creating or emptying it; true when the file
// was created or opened.
bool ResolveLogFile(CWriterState& writer, CSettingsRecord& settings) {
    std::wstring path = LogFilePath(settings);
    if (path.empty()) return false;
    if ((settings.options & LOGO_UNIQUE_NAME) && MakeUniqueFile(path, path)) SetLogFilePath(settings, path);
    if (!CreateLogFile(writer, path, (settings.options & LOGO_OVERWRITE) != 0, path)) return false;
    SetLogFilePath(settings, path);
    return true;
}

std::wstring ExecutablePath() {
    wchar_t path[MAX_PATH] = {};
    // A cut path is terminated inside the buffer on newer systems and not on older
    // ones: the text ends at the first zero either way.
    if (::GetModuleFileNameW(nullptr, path, MAX_PATH) == 0) return std::wstring();
    return std::wstring(path, wcsnlen(path, MAX_PATH));
}

std::wstring ExecutableDescription(CLogModule& module, const std::wstring& executable) {
    std::wstring description = executable;
    WIN32_FILE_ATTRIBUTE_DATA attributes;
    if (::GetFileAttributesExW(executable.c_str(), GetFileExInfoStandard, &attributes)) {
        OrvikUtils::FormatWide(module.scratch, kScratchChars, kFileSizeFormat,
                               static_cast<long>(attributes.nFileSizeLow));
        description += module.scratch;
    }
    return description;
}

std::wstring ExecutableVersion(const std::wstring& executable) {
    // The text lives in the object's data: copied before the object goes.
    std::unique_ptr<OrvikUtils::AFileVersionInfo> info =
        std::make_unique<OrvikUtils::CFileVersionInfo>(executable.c_str());
    const wchar_t* version = info->GetFileVersion();
    return version ? std::wstring(version) : std::wstring(kNoVersionInfo);
}

// One header-style line per module loaded in the process, with its full path.
void WriteModuleList(CLogModule& module, CSettingsRecord& settings) ORVIK_REQUIRES(module.lock) {
    UniqueHandle process(::OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, ::GetCurrentProcessId()));
    if (!process) return;
    HMODULE modules[kMaxListedModules] = {};
    DWORD neededBytes = 0;
    if (!::EnumProcessModules(process.get(), modules, sizeof(modules), &neededBytes)) return;
    const DWORD count = std::min<DWORD>(neededBytes / sizeof(HMODULE), kMaxListedModules);
    for (DWORD i = 0; i < count; ++i) {
        DWORD length = ::GetModuleFileNameExW(process.get(), modules[i], module.scratch, kScratchChars);
        if (length == 0) continue;
        // Copied out of the scratch text before EmitLine formats in it.
        EmitLine(module, settings, LOGF_HEADER, 0, kLoadedModuleLabel + std::wstring(module.scratch, length));
    }
}

// With the writer's turn: the lines waiting for the writer first, so that this one follows
// every line made before it, then this one.
void WriteLineNow(CLogModule& module, CSettingsRecord& settings, std::wstring line) {
    const CWriterTurn writer = module.commit.HoldWriter();
    WriteWaitingLines(module.commit, writer, module.moduleName);
    CWaitingLine own{settings.logFile, std::move(line)};
    WriteToLogFile(writer.State(), module.moduleName, *settings.logFile, settings.options, &own, &own + 1);
}

}  // namespace

CIndentation CurrentIndentation(CLogModule& module) {
    if (module.defaultSettings && module.defaultSettings->logFile) {
        return CIndentation(module.defaultSettings->logFile->indentation);
    }
    if (CRegValues* block = module.settingsBlock.View()) return CIndentation(block->spareIndentation);
    return CIndentation();
}

void EmitLine(CLogModule& module, CSettingsRecord& settings, uint32_t flags, uint32_t lineNumber,
              const std::wstring& text, CLineTicket* ticket) {
    const bool toDebugger = (flags & LOGF_DEBUGGER) || (settings.options & LOGO_DEBUGGER);
    const bool toFile = !LogFilePath(settings).empty() && settings.logFile;
    if (toDebugger || toFile) {
        std::wstring line = MakeLine(module, settings, flags, lineNumber, text);
        if (toDebugger) ::OutputDebugStringW(line.c_str());
        if (toFile) {
            switch (ChooseLineWay(settings, ticket)) {
                case CLineWay::kGroupCommit: module.commit.Add(settings.logFile, std::move(line), *ticket); break;
                case CLineWay::kDirect: WriteLineNow(module, settings, std::move(line)); break;
            }
        }
    }
    // After the write, so the next elapsed column counts from the end of this line.
    if (settings.options & LOGO_ELAPSED) module.lastLineCounter = ReadPerformanceCounter();
}

void PrepareLogFile(CLogModule& module, CSettingsRecord& settings) {
    bool& pending = settings.logFile ? settings.logFile->pending : settings.pending;
    if (!pending) return;
    // The lines made for the file as it was go into it before its path changes; the writer
    // reads the path, so it waits meanwhile.
    const CWriterTurn writer = module.commit.HoldWriter();
    WriteWaitingLines(module.commit, writer, module.moduleName);
    // Only a file this preparation emptied counts as fresh: one it could not make new
    // stays held to the limit.
    CLogFileRecord* fresh =
        settings.logFile && ResolveLogFile(writer.State(), settings) && MovesOnAtLimit(settings.options)
            ? settings.logFile
            : nullptr;
    {
        // A fresh file of the move-on mode is marked while its header goes in, and as owing
        // the line that caused its preparation afterwards, also when the header threw.
        if (fresh) fresh->freshFile = CFreshFileStage::kHeader;
        const OrvikUtils::ScopeExit owesLine([fresh] {
            if (fresh) fresh->freshFile = CFreshFileStage::kOwesLine;
        });
        if (settings.categoryMask & LOGF_HEADER) {
            WriteHeaderBlock(module, settings);
            if (settings.options & LOGO_LIST_MODULES) WriteModuleList(module, settings);
        }
    }
    pending = false;
}

void WriteHeaderBlock(CLogModule& module, CSettingsRecord& settings) {
    const std::wstring executable = ExecutablePath();
    const std::wstring lines[] = {
        kModuleFileLabel + ExecutableDescription(module, executable),
        kCommandLineLabel + std::wstring(::GetCommandLineW()),
        kFileVersionLabel + ExecutableVersion(executable),
        kProcessIdLabel + module.processPrefix,
        kBuiltOnLabel + module.buildStamp,
        kLogFileLabel + LogFilePath(settings) + kLogFileLabelEnd,
    };
    for (const std::wstring& line : lines) EmitLine(module, settings, LOGF_HEADER, 0, line);
}

void WriteLogLine(CLogModule& module, CSettingsRecord& settings, const std::wstring& prefix, const std::wstring& text) {
    if (LogFilePath(settings).empty() || !settings.logFile) return;
    WriteLineNow(module, settings, CompleteLine(module, prefix, text));
}

uint32_t FlushQueuedLines(HANDLE file, CLogModule& module) {
    const CWriterTurn writer = module.commit.HoldWriter();
    return FlushUnwrittenLines(file, writer.State());
}

}  // namespace OrvikLogging
