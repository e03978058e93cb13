// The log file as lines reach it: opened for each run of lines with its retry, appended to and
// closed, so that processes and modules can share it; the module's unwritten lines brought out
// ahead of a run in their block; the size limit with its message and the move to a fresh file.
// Every function here runs with the module's writer's turn held (GroupCommit.h): the writer's
// state comes as its parameter.
#pragma once
#include <windows.h>

#include <cstdint>
#include <string>

#include "logging/Settings.h"
#include "logging/WaitingLine.h"
#include "logging/WriterState.h"
#include "utils/Handles.h"

namespace OrvikLogging {

class CLineRing;

// The texts the log file holds besides ordinary lines.
inline constexpr wchar_t kLineEnd[] = L"\r\n";
inline constexpr wchar_t kQueuedLinesStart[] = L"--- Queued Lines Start ---";
inline constexpr wchar_t kQueuedLinesEnd[] = L"--- Queued Lines End ---";
// Written just before the end marker when the bound of the unwritten lines made it drop some.
inline constexpr wchar_t kQueuedLinesDroppedFormat[] = L"--- Queued Lines Dropped: %u ---";
inline constexpr wchar_t kSizeLimitFormat[] = L"*** FILE SIZE LIMIT REACHED, LOGGING DISABLED FOR %s MODULE ***";
inline constexpr wchar_t kOpenFailureIntro[] = L"Unable to open log file:\r\n<";

// A busy log file is retried this long, in steps of this length.
constexpr DWORD kOpenRetryWindowMs = 120;
constexpr DWORD kOpenRetryStepMs = 30;
constexpr uint32_t kSizeLimitUnitBytes = 1024;
// The options of lines that wait for the module's writer: they are held to no size limit and
// move to no fresh file (LineWays.h).
constexpr uint32_t kNoFileOptions = 0;

// The size limit in bytes; 0 for none.
constexpr uint32_t SizeLimitBytes(uint32_t options) { return (options & LOGO_SIZE_LIMIT_KB) * kSizeLimitUnitBytes; }
// With both file-handling bits and a limit, the limit moves the writer to a fresh unique file.
constexpr bool MovesOnAtLimit(uint32_t options) {
    return (options & LOGO_OVERWRITE) && (options & LOGO_UNIQUE_NAME) && SizeLimitBytes(options) != 0;
}

// The one write of the sink: the lines [first, last), all for `record`'s file, in one open
// of it, under the size limit and move-on rule of `options` (the governing settings'
// options). The module's unwritten lines go first when it opens; when it does not, every
// line is kept unwritten and the failure told to the debugger output, once per line.
void WriteToLogFile(CWriterState& writer, const std::wstring& moduleName, CLogFileRecord& record, uint32_t options,
                    CWaitingLine* first, CWaitingLine* last);

// Keeps the lines [first, last), which could not be written to the file at `path` (the open
// failed with `openError`), and tells the debugger output why, once per line.
void KeepUnwritten(CWriterState& writer, const std::wstring& path, CWaitingLine* first, CWaitingLine* last,
                   DWORD openError);

// Creates the file at `path` for its preparation (emptied when `overwrite`), counted as an
// open of the file like an append; true when it was created or opened, with the full path
// the system names it by in `fullPath` (may be `path` itself; unchanged when it cannot tell).
bool CreateLogFile(CWriterState& writer, const std::wstring& path, bool overwrite, std::wstring& fullPath);

// Opened for writing with no sharing, at its end (its size in `endPosition` when
// given); a file busy with another writer is retried for a while. A disk file only
// (utils/DiskFile.h). Invalid on failure, with the thread's last error telling why.
OrvikUtils::UniqueFile OpenLogFileForAppend(const wchar_t* path, uint32_t* endPosition = nullptr);

// A log file opened for appending (OpenLogFileForAppend) and counted in the file's ring, when
// there is one, from its open (CLineRing::NoteOpen: a slot a writer left begun is judged before
// anything else reaches the file) to its close (CLineRing::NoteClose). Every copy opens a log
// file it appends to this way.
class CCountedFile {
public:
    CCountedFile(CLineRing* ring, const wchar_t* path);
    ~CCountedFile() { Close(); }
    CCountedFile(const CCountedFile&) = delete;
    CCountedFile& operator=(const CCountedFile&) = delete;

    explicit operator bool() const { return static_cast<bool>(m_file); }
    HANDLE get() const { return m_file.get(); }
    // The file's end when it was opened.
    uint32_t OpenedEnd() const { return m_openedEnd; }
    // The open's number in the ring (0 without a ring).
    DWORD Number() const { return m_number; }
    void Close();

private:
    CLineRing* m_ring;
    uint32_t m_openedEnd = 0;  // before m_file, which the open fills it with
    OrvikUtils::UniqueFile m_file;
    DWORD m_number = 0;
};

// The unwritten lines, closed by the end marker, written into an open file and forgotten;
// returns the bytes written.
uint32_t FlushUnwrittenLines(HANDLE file, CWriterState& writer);

}  // namespace OrvikLogging
