#include "logging/LogWriter.h"

#include <windows.h>
#include <psapi.h>
#include <shlobj.h>
#include <shlwapi.h>

#include <algorithm>
#include <climits>
#include <iterator>
#include <memory>
#include <utility>
#include <vector>

#include "logging/LineComposer.h"
#include "logging/LogModule.h"
#include "logging/RegistryConfig.h"
#include "logging/SharedCommit.h"
#include "utils/DiskFile.h"
#include "utils/FileVersionInfo.h"
#include "utils/StringUtils.h"

namespace OrvikLogging {

using OrvikUtils::CreateDiskFileForWriting;
using OrvikUtils::IsInDeviceNamespace;
using OrvikUtils::kErrorNotADiskFile;
using OrvikUtils::kNotADiskFileText;
using OrvikUtils::UniqueFile;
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
constexpr wchar_t kOpenFailurePathEnd[] = L">\r\n";
// All-users application data, made if missing.
constexpr int kCommonAppDataFolder = CSIDL_COMMON_APPDATA | CSIDL_FLAG_CREATE;

uint32_t SizeLimitBytes(uint32_t options) { return (options & LOGO_SIZE_LIMIT_KB) * kSizeLimitUnitBytes; }

// A file size kept in 32 bits stops at its largest value instead of wrapping.
void AddBytes(uint32_t& size, uint32_t bytes) { size = bytes > UINT32_MAX - size ? UINT32_MAX : size + bytes; }

// Bytes written; 0 for an empty piece or a failed write.
uint32_t WritePiece(HANDLE file, const wchar_t* text, size_t chars) {
    if (chars == 0 || chars > UINT32_MAX / sizeof(wchar_t)) return 0;
    DWORD written = 0;
    if (!::WriteFile(file, text, static_cast<DWORD>(chars * sizeof(wchar_t)), &written, nullptr)) return 0;
    return written;
}
uint32_t WritePiece(HANDLE file, const std::wstring& text) { return WritePiece(file, text.data(), text.size()); }

// Prefix (appended by `appendPrefix`), indentation, text and line end in one text with room
// for them all, made once per line: the debugger copy, the file and the queue all take it,
// and the file gets it in one write.
template <typename AppendPrefix>
std::wstring ComposeWholeLine(CLogModule& module, size_t prefixRoom, const std::wstring& text,
                              AppendPrefix appendPrefix) {
    const CIndentation indentation = CurrentIndentation(module);
    std::wstring line;
    line.reserve(prefixRoom + indentation.size() + text.size() + std::size(kLineEnd));
    appendPrefix(line);
    line.append(indentation.c_str(), indentation.size()).append(text).append(kLineEnd);
    return line;
}

std::wstring CompleteLine(CLogModule& module, const std::wstring& prefix, const std::wstring& text) {
    return ComposeWholeLine(module, prefix.size(), text, [&](std::wstring& line) { line.append(prefix); });
}

// The prefix made straight into the line, with room for the widest one.
std::wstring MakeLine(CLogModule& module, const CSettingsRecord& settings, uint32_t flags, uint32_t lineNumber,
                      const std::wstring& text) {
    return ComposeWholeLine(module, kWidestPrefixChars, text, [&](std::wstring& line) {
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

// What the system names an open file's handle, in DOS form without the "\\?\" lead.
bool PathOfHandle(HANDLE file, std::wstring& path) {
    static constexpr wchar_t kLocalPrefix[] = L"\\\\?\\";
    static constexpr wchar_t kUncPrefix[] = L"\\\\?\\UNC\\";
    static constexpr size_t kLocalPrefixChars = std::size(kLocalPrefix) - 1;
    static constexpr size_t kUncPrefixChars = std::size(kUncPrefix) - 1;
    wchar_t name[MAX_PATH + kUncPrefixChars] = {};
    const DWORD length = ::GetFinalPathNameByHandleW(file, name, static_cast<DWORD>(std::size(name)),
                                                     FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (length == 0 || length >= std::size(name)) return false;
    std::wstring named;
    if (wcsncmp(name, kUncPrefix, kUncPrefixChars) == 0) {
        named.assign(L"\\\\").append(name + kUncPrefixChars, length - kUncPrefixChars);
    } else if (wcsncmp(name, kLocalPrefix, kLocalPrefixChars) == 0) {
        named.assign(name + kLocalPrefixChars, length - kLocalPrefixChars);
    } else {
        named.assign(name, length);
    }
    if (named.size() >= MAX_PATH) return false;
    path = std::move(named);
    return true;
}

// The full path of the file just created: the file itself, never another of the same
// name earlier in a search order (such as one beside the executable), and spelt as
// the file system stores it. The configured name is lower-cased; in the stored
// spelling every later open finds the file directly instead of by a case-blind scan
// of each folder, which a case-sensitive host file system (Wine) needs. By name when
// the handle cannot tell. `path` and `fullPath` may be one text.
bool ResolveFullPath(HANDLE created, const std::wstring& path, std::wstring& fullPath) {
    if (PathOfHandle(created, fullPath)) return true;
    wchar_t full[MAX_PATH] = {};
    const DWORD length = ::GetFullPathNameW(path.c_str(), MAX_PATH, full, nullptr);
    if (length == 0 || length >= MAX_PATH) return false;
    fullPath.assign(full, length);
    return true;
}

// Makes the record's path name the file, creating or emptying it; true when the file
// was created or opened.
bool ResolveLogFile(CLogModule& module, CSettingsRecord& settings) {
    std::wstring path = LogFilePath(settings);
    if (path.empty()) return false;
    if ((settings.options & LOGO_UNIQUE_NAME) && MakeUniqueFile(path, path)) SetLogFilePath(settings, path);
    const DWORD disposition = (settings.options & LOGO_OVERWRITE) ? CREATE_ALWAYS : OPEN_ALWAYS;
    // Declared first, so the file is closed before the turn is given back.
    const OrvikUtils::MutexHold turn = module.fileTurns.TakeIfShared(path.c_str());
    UniqueFile created = CreateDiskFileForWriting(path.c_str(), disposition);
    if (!created) return false;
    // An open that may empty the file: counted like an append, at the file's end.
    LARGE_INTEGER end{};
    if (CLineRing* ring = module.fileTurns.Shared(path.c_str()).ring) {
        ring->NoteOpen(::GetFileSizeEx(created.get(), &end) && end.QuadPart <= UINT32_MAX
                           ? static_cast<uint32_t>(end.QuadPart) : UINT32_MAX);
    }
    if (ResolveFullPath(created.get(), path, path)) SetLogFilePath(settings, path);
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
void WriteModuleList(CLogModule& module, CSettingsRecord& settings) {
    UniqueHandle process(
        ::OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, ::GetCurrentProcessId()));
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

// Keeps a line that could not be written and tells the debugger output why; `openError`
// is the open's failure. Writer's state only (see GroupCommit.h).
void QueueUnwrittenLine(CLogModule& module, const std::wstring& path, std::wstring line, DWORD openError) {
    CLineQueue& queue = module.queuedLines;
    if (queue.empty()) queue.PushUnbounded(std::wstring(kQueuedLinesStart) + kLineEnd);
    queue.Push(std::move(line));

    std::wstring errorText;
    if (openError == kErrorNotADiskFile) {
        errorText = kNotADiskFileText;
    } else {
        ::SetLastError(openError);
        FormatErrorText(module.writerScratch, openError, errorText);
    }
    ::OutputDebugStringW(kOpenFailureIntro);
    ::OutputDebugStringW(path.c_str());
    ::OutputDebugStringW(kOpenFailurePathEnd);
    ::OutputDebugStringW(errorText.c_str());
    ::OutputDebugStringW(kLineEnd);
}

uint32_t WriteSizeLimitMessage(HANDLE file, CLogModule& module) {
    OrvikUtils::FormatWide(module.writerScratch, kScratchChars, kSizeLimitFormat, module.moduleName.c_str());
    return WritePiece(file, module.writerScratch, wcslen(module.writerScratch));
}

bool MovesOnAtLimit(const CSettingsRecord& settings) {
    return (settings.options & LOGO_OVERWRITE) && (settings.options & LOGO_UNIQUE_NAME) &&
           SizeLimitBytes(settings.options) != 0;
}

// One complete line appended to the settings' log file, or queued (WriteLogLine's work).
void AppendLine(CLogModule& module, CSettingsRecord& settings, const std::wstring& line) {
    const std::wstring& path = LogFilePath(settings);
    CLogFileRecord* record = settings.logFile;
    if (path.empty() || !record) return;
    const uint32_t limit = SizeLimitBytes(settings.options);
    const CFreshFileStage stage = record->freshFile;
    // A fresh file's own header and the line it owes are never turned away.
    const bool heldToLimit = limit != 0 && stage == CFreshFileStage::kNone;
    if (heldToLimit && record->size >= limit) return;

    uint32_t size = 0;
    // Without the turn in time the open goes ahead alone: retried, then queued, as ever.
    const OrvikUtils::MutexHold turn = module.fileTurns.TakeIfShared(path.c_str());
    UniqueFile file = OpenCountedForAppend(module.fileTurns.Shared(path.c_str()).ring, path.c_str(), size);
    if (!file) {
        QueueUnwrittenLine(module, path, line, ::GetLastError());
        return;
    }
    if (heldToLimit && size >= limit) return;

    AddBytes(size, FlushQueuedLines(file.get(), module));
    AddBytes(size, WritePiece(file.get(), line));
    if (stage == CFreshFileStage::kOwesLine) record->freshFile = CFreshFileStage::kNone;

    if (limit != 0 && size >= limit && stage != CFreshFileStage::kHeader) {
        AddBytes(size, WriteSizeLimitMessage(file.get(), module));
        if (MovesOnAtLimit(settings)) {
            // The next logging call prepares a fresh unique file.
            size = 0;
            record->pending = true;
        }
    }
    record->size = size;
}

void QueueRun(CLogModule& module, std::vector<CWaitingLine>& batch, size_t begin, size_t end, DWORD openError) {
    const std::wstring& path = batch[begin].record->path;
    for (size_t i = begin; i < end; ++i) QueueUnwrittenLine(module, path, std::move(batch[i].text), openError);
}

// Lines [begin, end) of the batch, all for one record, in one open of its file (the
// caller holds the file's turn, or waited for it in vain): the module's queued lines
// first when it opens, each line queued when it does not.
void WriteRunInFile(CLogModule& module, std::vector<CWaitingLine>& batch, size_t begin, size_t end) {
    CLogFileRecord* record = batch[begin].record;
    uint32_t size = 0;
    const wchar_t* path = record->path.c_str();
    UniqueFile file = OpenCountedForAppend(module.fileTurns.Shared(path).ring, path, size);
    if (!file) {
        QueueRun(module, batch, begin, end, ::GetLastError());
        return;
    }
    AddBytes(size, FlushQueuedLines(file.get(), module));
    for (size_t i = begin; i < end; ++i) AddBytes(size, WritePiece(file.get(), batch[i].text));
    record->size = size;
}

// A run through the file's ring, written with other copies' lines (SharedCommit.h); false
// when the ring did not take it. A module with queued lines brings them out itself, ahead
// of the run, so it keeps the path of its own.
bool WriteRunThroughRing(CLogModule& module, std::vector<CWaitingLine>& batch, size_t begin, size_t end) {
    if (!module.queuedLines.empty()) return false;
    CLogFileRecord* record = batch[begin].record;
    const wchar_t* path = record->path.c_str();
    const CSharedResult result =
        CommitThroughRing(module.fileTurns.Shared(path), path, batch.data() + begin, batch.data() + end);
    switch (result.outcome) {
        case CSharedOutcome::kWritten:
            record->size = result.endOffset;
            return true;
        case CSharedOutcome::kHandedBack:
            QueueRun(module, batch, begin, end, result.openError);
            return true;
        case CSharedOutcome::kNoTurn:
            WriteRunInFile(module, batch, begin, end);
            return true;
        case CSharedOutcome::kNotTaken:
            break;
    }
    return false;
}

void WriteRun(CLogModule& module, std::vector<CWaitingLine>& batch, size_t begin, size_t end) {
    // The file's only writer: its exclusive open is all the run needs.
    if (module.fileTurns.Alone(batch[begin].record->path.c_str())) {
        WriteRunInFile(module, batch, begin, end);
        return;
    }
    if (WriteRunThroughRing(module, batch, begin, end)) return;
    const OrvikUtils::MutexHold turn = module.fileTurns.Take(batch[begin].record->path.c_str());
    WriteRunInFile(module, batch, begin, end);
}

// A line may wait for the writer when nothing the module's lock guards depends on the
// write: no size limit (its message and move to a fresh file), no fresh file owed its
// line, and no elapsed column, whose next value counts from the end of this write.
bool MayWaitForWriter(const CLogModule& module, const CSettingsRecord& settings) {
    return module.activeTicket && settings.logFile && SizeLimitBytes(settings.options) == 0 &&
           !(settings.options & LOGO_ELAPSED) && settings.logFile->freshFile == CFreshFileStage::kNone;
}

// Marks a freshly made file of the move-on mode while its header goes in, and as owing
// the line that caused its preparation afterwards, also when the header threw.
class CFreshFileHeader {
public:
    explicit CFreshFileHeader(CLogFileRecord* record) : m_record(record) {
        if (m_record) m_record->freshFile = CFreshFileStage::kHeader;
    }
    ~CFreshFileHeader() {
        if (m_record) m_record->freshFile = CFreshFileStage::kOwesLine;
    }
    CFreshFileHeader(const CFreshFileHeader&) = delete;
    CFreshFileHeader& operator=(const CFreshFileHeader&) = delete;

private:
    CLogFileRecord* m_record;
};

}  // namespace

CIndentation CurrentIndentation(CLogModule& module) {
    if (module.defaultSettings && module.defaultSettings->logFile) {
        return CIndentation(module.defaultSettings->logFile->indentation);
    }
    if (CRegValues* block = module.settingsBlock.View()) return CIndentation(block->spareIndentation);
    return CIndentation();
}

void EmitLine(CLogModule& module, CSettingsRecord& settings, uint32_t flags, uint32_t lineNumber,
              const std::wstring& text) {
    const bool toDebugger = (flags & LOGF_DEBUGGER) || (settings.options & LOGO_DEBUGGER);
    const bool toFile = !LogFilePath(settings).empty();
    if (toDebugger || toFile) {
        std::wstring line = MakeLine(module, settings, flags, lineNumber, text);
        if (toDebugger) ::OutputDebugStringW(line.c_str());
        if (toFile && MayWaitForWriter(module, settings)) {
            module.commit.Add(settings.logFile, std::move(line), *module.activeTicket);
        } else if (toFile) {
            // Written here, after every line made before it.
            const auto writer = module.commit.HoldWriter();
            WriteWaitingLines(module);
            AppendLine(module, settings, line);
        }
    }
    // After the write, so the next elapsed column counts from the end of this line.
    if (settings.options & LOGO_ELAPSED) module.lastLineCounter = ReadPerformanceCounter();
}

void PrepareLogFile(CLogModule& module, CSettingsRecord& settings) {
    bool& pending = settings.logFile ? settings.logFile->pending : settings.pending;
    if (!pending) return;
    // The lines made for the file as it was go into it before its path changes; the writer
    // reads the path and the file turns, so it waits meanwhile.
    const auto writer = module.commit.HoldWriter();
    WriteWaitingLines(module);
    // Only a file this preparation emptied counts as fresh: one it could not make new
    // stays held to the limit.
    const bool fresh = settings.logFile && ResolveLogFile(module, settings) && MovesOnAtLimit(settings);
    {
        CFreshFileHeader header(fresh ? settings.logFile : nullptr);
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

void WriteLogLine(CLogModule& module, CSettingsRecord& settings, const std::wstring& prefix,
                  const std::wstring& text) {
    AppendLine(module, settings, CompleteLine(module, prefix, text));
}

UniqueFile OpenLogFileForAppend(const wchar_t* path, uint32_t* endPosition) {
    const DWORD deadline = ::GetTickCount() + kOpenRetryWindowMs;
    for (;;) {
        UniqueFile file = CreateDiskFileForWriting(path, OPEN_ALWAYS);
        if (file) {
            LARGE_INTEGER zero{};
            LARGE_INTEGER end{};
            if (!::SetFilePointerEx(file.get(), zero, &end, FILE_END)) end.QuadPart = 0;
            if (endPosition) *endPosition = end.QuadPart > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(end.QuadPart);
            return file;
        }
        const DWORD error = ::GetLastError();
        if (error != ERROR_SHARING_VIOLATION) return file;
        ::Sleep(kOpenRetryStepMs);
        // Signed difference: the tick count may wrap inside the window.
        if (static_cast<LONG>(::GetTickCount() - deadline) >= 0) {
            ::SetLastError(error);
            return file;
        }
    }
}

UniqueFile OpenCountedForAppend(CLineRing* ring, const wchar_t* path, uint32_t& endPosition, DWORD* openNumber) {
    UniqueFile file = OpenLogFileForAppend(path, &endPosition);
    if (file && ring) {
        const DWORD number = ring->NoteOpen(endPosition);
        if (openNumber) *openNumber = number;
    }
    return file;
}

uint32_t FlushQueuedLines(HANDLE file, CLogModule& module) {
    CLineQueue& queue = module.queuedLines;
    if (!file || file == INVALID_HANDLE_VALUE || queue.empty()) return 0;
    if (uint32_t dropped = queue.TakeDropped()) {
        OrvikUtils::FormatWide(module.writerScratch, kScratchChars, kQueuedLinesDroppedFormat, dropped);
        queue.PushUnbounded(module.writerScratch + std::wstring(kLineEnd));
    }
    queue.PushUnbounded(std::wstring(kQueuedLinesEnd) + kLineEnd);
    uint32_t bytes = 0;
    // Each text leaves the queue whether or not its write succeeded.
    while (queue.size() > 0) {
        AddBytes(bytes, WritePiece(file, queue.Front()));
        queue.PopFront();
    }
    return bytes;
}

void WriteWaitingLines(CLogModule& module) {
    std::vector<CWaitingLine>& batch = module.commit.Batch();
    const uint64_t through = module.commit.TakeWaiting(batch);
    // Through whatever happens: a line lost to a failure must not keep its caller waiting.
    struct Done {
        CLogModule& module;
        std::vector<CWaitingLine>& batch;
        uint64_t through;
        ~Done() {
            batch.clear();
            module.commit.MarkWritten(through);
        }
    } done{module, batch, through};
    for (size_t begin = 0; begin < batch.size();) {
        size_t end = begin + 1;
        while (end < batch.size() && batch[end].record == batch[begin].record) ++end;
        WriteRun(module, batch, begin, end);
        begin = end;
    }
}

void CommitLines(CLogModule& module, const CLineTicket& ticket) {
    if (ticket.last == 0) return;
    // Empty when a writer before this one took the lines with its own.
    const CWriterTurn writer = module.commit.AwaitLines(ticket.last);
    if (writer) WriteWaitingLines(module);
}

}  // namespace OrvikLogging
