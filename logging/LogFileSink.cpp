#include "logging/LogFileSink.h"

#include <climits>
#include <iterator>
#include <utility>

#include "logging/LineComposer.h"
#include "logging/LineRing.h"
#include "utils/DiskFile.h"
#include "utils/StringUtils.h"

namespace OrvikLogging {

using OrvikUtils::CreateDiskFileForWriting;
using OrvikUtils::kErrorNotADiskFile;
using OrvikUtils::kNotADiskFileText;
using OrvikUtils::UniqueFile;

namespace {

constexpr wchar_t kOpenFailurePathEnd[] = L">\r\n";

// A file size kept in 32 bits stops at its largest value instead of wrapping.
void AddBytes(uint32_t& size, uint32_t bytes) { size = bytes > UINT32_MAX - size ? UINT32_MAX : size + bytes; }

uint32_t ClampedSize(const LARGE_INTEGER& size) {
    return size.QuadPart > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(size.QuadPart);
}

// Bytes written; 0 for an empty piece or a failed write.
uint32_t WritePiece(HANDLE file, const wchar_t* text, size_t chars) {
    if (chars == 0 || chars > UINT32_MAX / sizeof(wchar_t)) return 0;
    DWORD written = 0;
    if (!::WriteFile(file, text, static_cast<DWORD>(chars * sizeof(wchar_t)), &written, nullptr)) return 0;
    return written;
}
uint32_t WritePiece(HANDLE file, const std::wstring& text) { return WritePiece(file, text.data(), text.size()); }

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

// Keeps one line and tells the debugger output why it could not be written.
void KeepUnwrittenLine(CWriterState& writer, const std::wstring& path, std::wstring line, DWORD openError) {
    CUnwrittenLines& unwritten = writer.unwrittenLines;
    if (unwritten.empty()) unwritten.PushUnbounded(std::wstring(kQueuedLinesStart) + kLineEnd);
    unwritten.Push(std::move(line));

    std::wstring errorText;
    if (openError == kErrorNotADiskFile) {
        errorText = kNotADiskFileText;
    } else {
        ::SetLastError(openError);
        FormatErrorText(writer.scratch, openError, errorText);
    }
    ::OutputDebugStringW(kOpenFailureIntro);
    ::OutputDebugStringW(path.c_str());
    ::OutputDebugStringW(kOpenFailurePathEnd);
    ::OutputDebugStringW(errorText.c_str());
    ::OutputDebugStringW(kLineEnd);
}

uint32_t WriteSizeLimitMessage(HANDLE file, CWriterState& writer, const std::wstring& moduleName) {
    OrvikUtils::FormatWide(writer.scratch, kWriterScratchChars, kSizeLimitFormat, moduleName.c_str());
    return WritePiece(file, writer.scratch, wcslen(writer.scratch));
}

// Created for writing with no sharing. A sharing violation while a copy of this library has
// the file open (one that wrote it alone until this copy came, without the file's mutex) is
// waited out in steps for up to the retry window; one from another program fails at once.
UniqueFile CreateWhileCopyHasItOpen(const CLineRing* ring, const wchar_t* path, DWORD disposition) {
    const DWORD deadline = ::GetTickCount() + kOpenRetryWindowMs;
    for (;;) {
        UniqueFile file = CreateDiskFileForWriting(path, disposition);
        if (file) return file;
        const DWORD error = ::GetLastError();
        if (error != ERROR_SHARING_VIOLATION || !ring || !ring->CopyHasFileOpen()) return UniqueFile();
        ::Sleep(kOpenRetryStepMs);
        // Signed difference: the tick count may wrap inside the window.
        if (static_cast<LONG>(::GetTickCount() - deadline) >= 0) {
            ::SetLastError(error);
            return UniqueFile();
        }
    }
}

}  // namespace

void KeepUnwritten(CWriterState& writer, const std::wstring& path, CWaitingLine* first, CWaitingLine* last,
                   DWORD openError) {
    for (CWaitingLine* line = first; line != last; ++line)
        KeepUnwrittenLine(writer, path, std::move(line->text), openError);
}

void WriteToLogFile(CWriterState& writer, const std::wstring& moduleName, CLogFileRecord& record, uint32_t options,
                    CWaitingLine* first, CWaitingLine* last) {
    const uint32_t limit = SizeLimitBytes(options);
    const CFreshFileStage stage = record.freshFile;
    // A fresh file's own header and the line it owes are never turned away.
    const bool heldToLimit = limit != 0 && stage == CFreshFileStage::kNone;
    if (heldToLimit && record.size >= limit) return;

    const wchar_t* path = record.path.c_str();
    const CCountedFile file(writer.sharedFiles.Shared(path).ring, path);
    if (!file) {
        KeepUnwritten(writer, record.path, first, last, ::GetLastError());
        return;
    }
    uint32_t size = file.OpenedEnd();
    if (heldToLimit && size >= limit) return;

    AddBytes(size, FlushUnwrittenLines(file.get(), writer));
    for (CWaitingLine* line = first; line != last; ++line) AddBytes(size, WritePiece(file.get(), line->text));
    if (stage == CFreshFileStage::kOwesLine) record.freshFile = CFreshFileStage::kNone;

    if (limit != 0 && size >= limit && stage != CFreshFileStage::kHeader) {
        AddBytes(size, WriteSizeLimitMessage(file.get(), writer, moduleName));
        if (MovesOnAtLimit(options)) {
            // The next logging call prepares a fresh unique file.
            size = 0;
            record.pending = true;
        }
    }
    record.size = size;
}

bool CreateLogFile(CWriterState& writer, const std::wstring& path, bool overwrite, std::wstring& fullPath) {
    const DWORD disposition = overwrite ? CREATE_ALWAYS : OPEN_ALWAYS;
    // Declared first, so the file is closed before the mutex is given back.
    const OrvikUtils::MutexHold fileMutex = writer.sharedFiles.LockFileIfShared(path.c_str());
    CLineRing* ring = writer.sharedFiles.Shared(path.c_str()).ring;
    UniqueFile created = CreateWhileCopyHasItOpen(ring, path.c_str(), disposition);
    if (!created) return false;
    // An open that may empty the file: counted like an append, at the file's end.
    if (ring) {
        LARGE_INTEGER end{};
        ring->NoteClose(ring->NoteOpen(::GetFileSizeEx(created.get(), &end) ? ClampedSize(end) : UINT32_MAX));
    }
    ResolveFullPath(created.get(), path, fullPath);
    return true;
}

UniqueFile OpenLogFileForAppend(const wchar_t* path, uint32_t* endPosition) {
    const DWORD deadline = ::GetTickCount() + kOpenRetryWindowMs;
    for (;;) {
        UniqueFile file = CreateDiskFileForWriting(path, OPEN_ALWAYS);
        if (file) {
            LARGE_INTEGER zero{};
            LARGE_INTEGER end{};
            if (!::SetFilePointerEx(file.get(), zero, &end, FILE_END)) end.QuadPart = 0;
            if (endPosition) *endPosition = ClampedSize(end);
            return file;
        }
        const DWORD error = ::GetLastError();
        if (error != ERROR_SHARING_VIOLATION) return UniqueFile();
        ::Sleep(kOpenRetryStepMs);
        // Signed difference: the tick count may wrap inside the window.
        if (static_cast<LONG>(::GetTickCount() - deadline) >= 0) {
            ::SetLastError(error);
            return UniqueFile();
        }
    }
}

CCountedFile::CCountedFile(CLineRing* ring, const wchar_t* path)
    : m_ring(ring), m_file(OpenLogFileForAppend(path, &m_openedEnd)) {
    if (m_file && m_ring) m_number = m_ring->NoteOpen(m_openedEnd);
}

void CCountedFile::Close() {
    if (!m_file) return;
    m_file.reset();
    if (m_ring) m_ring->NoteClose(m_number);
}

uint32_t FlushUnwrittenLines(HANDLE file, CWriterState& writer) {
    CUnwrittenLines& unwritten = writer.unwrittenLines;
    if (!file || file == INVALID_HANDLE_VALUE || unwritten.empty()) return 0;
    if (uint32_t dropped = unwritten.TakeDropped()) {
        OrvikUtils::FormatWide(writer.scratch, kWriterScratchChars, kQueuedLinesDroppedFormat, dropped);
        unwritten.PushUnbounded(writer.scratch + std::wstring(kLineEnd));
    }
    unwritten.PushUnbounded(std::wstring(kQueuedLinesEnd) + kLineEnd);
    uint32_t bytes = 0;
    // Each text is forgotten whether or not its write succeeded.
    while (unwritten.size() > 0) {
        AddBytes(bytes, WritePiece(file, unwritten.Front()));
        unwritten.PopFront();
    }
    return bytes;
}

}  // namespace OrvikLogging
