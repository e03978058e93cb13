// The way out of every log line: the debugger output and the log file. The file is
// opened, appended to and closed for each line, so that processes and modules can
// share it; lines wait in the module's queue while it cannot be opened at all.
// Everything here runs with the module's lock held, but the writing of lines that wait for
// the module's writer (GroupCommit.h), which holds the writer's turn instead.
#pragma once
#include <windows.h>

#include <cstdint>
#include <string>

#include "logging/Indentation.h"
#include "logging/Settings.h"
#include "utils/Handles.h"

namespace OrvikLogging {

class CLogModule;

// The texts the log file holds besides ordinary lines.
inline constexpr wchar_t kLineEnd[] = L"\r\n";
inline constexpr wchar_t kQueuedLinesStart[] = L"--- Queued Lines Start ---";
inline constexpr wchar_t kQueuedLinesEnd[] = L"--- Queued Lines End ---";
// Written just before the end marker when the queue's bound made it drop lines.
inline constexpr wchar_t kQueuedLinesDroppedFormat[] = L"--- Queued Lines Dropped: %u ---";
inline constexpr wchar_t kSizeLimitFormat[] = L"*** FILE SIZE LIMIT REACHED, LOGGING DISABLED FOR %s MODULE ***";
inline constexpr wchar_t kNoVersionInfo[] = L"<no version info>";
inline constexpr wchar_t kOpenFailureIntro[] = L"Unable to open log file:\r\n<";

// A busy log file is retried this long, in steps of this length.
constexpr DWORD kOpenRetryWindowMs = 120;
constexpr DWORD kOpenRetryStepMs = 30;
constexpr uint32_t kSizeLimitUnitBytes = 1024;
// The module listing reads at most this many module handles.
constexpr DWORD kMaxListedModules = 256;

// Prefix, then the line to the debugger output and to the log file.
void EmitLine(CLogModule& module, CSettingsRecord& settings, uint32_t flags, uint32_t lineNumber,
              const std::wstring& text);

// Once per pending flag: resolves the log file's path (unique name, full path), creates
// or empties the file, writes the header block and the module list when asked for.
void PrepareLogFile(CLogModule& module, CSettingsRecord& settings);

// The six header lines.
void WriteHeaderBlock(CLogModule& module, CSettingsRecord& settings);

// One line appended to the settings' log file, or queued when the file cannot be opened.
void WriteLogLine(CLogModule& module, CSettingsRecord& settings, const std::wstring& prefix,
                  const std::wstring& text);

// Opened for writing with no sharing, at its end (its size in `endPosition` when
// given); a file busy with another writer is retried for a while. A disk file only
// (utils/DiskFile.h). Invalid on failure, with the thread's last error telling why.
OrvikUtils::UniqueFile OpenLogFileForAppend(const wchar_t* path, uint32_t* endPosition = nullptr);

class CLineRing;

// OpenLogFileForAppend, counted as the file's next open in the file's ring when there is
// one (CLineRing::NoteOpen), so that a slot a writer left begun is judged before anything
// else reaches the file; the open's number in `openNumber` when asked for. Every copy opens
// a log file it appends to this way.
OrvikUtils::UniqueFile OpenCountedForAppend(CLineRing* ring, const wchar_t* path, uint32_t& endPosition,
                                            DWORD* openNumber = nullptr);

// The queued lines, closed by the end marker, written into an open file; returns the
// bytes written.
uint32_t FlushQueuedLines(HANDLE file, CLogModule& module);

// The module's indentation string.
CIndentation CurrentIndentation(CLogModule& module);

struct CLineTicket;

// With the module's writer turn held (GroupCommit.h): writes every line waiting for the
// writer, in order.
void WriteWaitingLines(CLogModule& module);

// Without the module's lock: returns once every line of the ticket is in its file (or
// queued); writes the lines waiting then, its own and others', unless a writer before it
// already took them.
void CommitLines(CLogModule& module, const CLineTicket& ticket);

}  // namespace OrvikLogging
