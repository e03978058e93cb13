// The way out of every log line: the line made whole, a copy to the debugger output, and
// the line to the log file sink (LogFileSink.h) by the way LineWays.h chooses; the log file
// prepared on its first use (its path resolved, created or emptied, its header block).
// Everything here runs with the module's lock held.
#pragma once
#include <windows.h>

#include <cstdint>
#include <string>

#include "logging/Indentation.h"
#include "logging/LineWays.h"
#include "logging/LogFileSink.h"
#include "logging/LogModule.h"
#include "logging/Settings.h"
#include "logging/WaitingLine.h"
#include "utils/Handles.h"

namespace OrvikLogging {

inline constexpr wchar_t kNoVersionInfo[] = L"<no version info>";
// The module listing reads at most this many module handles.
constexpr DWORD kMaxListedModules = 256;

// Prefix, then the line to the debugger output and to the log file. With the ticket of the
// logging call that makes it, the line may wait for the module's writer (LineWays.h);
// without one it is in its file (or kept unwritten) when this returns.
void EmitLine(CLogModule& module, CSettingsRecord& settings, uint32_t flags, uint32_t lineNumber,
              const std::wstring& text, CLineTicket* ticket = nullptr) ORVIK_REQUIRES(module.lock);

// Once per pending flag: resolves the log file's path (unique name, full path), creates
// or empties the file, writes the header block and the module list when asked for.
void PrepareLogFile(CLogModule& module, CSettingsRecord& settings) ORVIK_REQUIRES(module.lock);

// The six header lines.
void WriteHeaderBlock(CLogModule& module, CSettingsRecord& settings) ORVIK_REQUIRES(module.lock);

// One line appended to the settings' log file, or kept unwritten when the file cannot be opened.
void WriteLogLine(CLogModule& module, CSettingsRecord& settings, const std::wstring& prefix, const std::wstring& text)
    ORVIK_REQUIRES(module.lock);

// The module's unwritten lines, closed by the end marker, written into an open file; returns
// the bytes written. Takes the module's writer's turn.
uint32_t FlushQueuedLines(HANDLE file, CLogModule& module);

// The module's indentation string.
CIndentation CurrentIndentation(CLogModule& module) ORVIK_REQUIRES(module.lock);

}  // namespace OrvikLogging
