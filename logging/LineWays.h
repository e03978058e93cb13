// The ways a log line reaches the file sink (LogFileSink.h), all chosen here, in two steps:
// the logging call picks how its line leaves the module's lock, and the module's writer picks
// how a run of waiting lines for one file gets into it, since only the writer's turn reaches
// what that depends on. docs/design.md ("The locks of a log line") has both as one table.
#pragma once
#include <cstdint>
#include <string>

#include "logging/GroupCommit.h"
#include "logging/Settings.h"
#include "logging/WaitingLine.h"
#include "logging/WriterState.h"

namespace OrvikLogging {

class CLogModule;

enum class CLineWay {
    kDirect,       // written by the logging call at once, under the module's lock and the writer's turn
    kGroupCommit,  // handed to the module's writer; the call waits for it after leaving the module's lock
};

enum class CRunWay {
    kAlone,      // this copy is the file's only writer: its own open, neither the file's mutex nor the ring
    kRing,       // through the file's ring, written with other copies' lines (SharedCommit.h)
    kFileMutex,  // its own open with the file's mutex held
};

// Under the module's lock. A line waits for the writer only when nothing that lock guards
// depends on its write: a logging call's ticket to wait on, no size limit (its message and
// the move to a fresh file), no fresh file owed its line, no elapsed column (whose next value
// counts from the end of this write).
CLineWay ChooseLineWay(const CSettingsRecord& settings, const CLineTicket* ticket);

// With the writer's turn. A module with unwritten lines brings them out itself, ahead of its
// run, so it keeps its own open.
CRunWay ChooseRunWay(CWriterState& writer, const wchar_t* path);

// With the writer's turn: writes every line waiting for the writer, in order, one open of
// each file for its run of lines.
void WriteWaitingLines(CGroupCommit& commit, const CWriterTurn& writer, const std::wstring& moduleName);

// Without the module's lock: returns once every line of the ticket is in its file (or kept
// unwritten); writes the lines waiting then, its own and others', unless a writer before it
// already took them.
void CommitLines(CLogModule& module, const CLineTicket& ticket);

}  // namespace OrvikLogging
