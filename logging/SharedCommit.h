// Lines of several library copies, in any process of the session, written in one open of
// their file. A module's writer (GroupCommit.h) puts its lines for a file into the file's
// ring (LineRing.h) and waits on two things at once: its slot's wake event and the file's
// mutex. Woken by the event, its lines are through: written, or handed back because the
// writer could not open the file. Given the mutex, it is the writer for everybody: it opens
// the file once, writes every waiting slot in the ring's order, closes the file, gives the
// mutex back and wakes the slots' owners. So the mutex and the open are paid once per batch,
// not once per line, however many processes share the file.
//
// Locks: called with the module's writer's turn held.
#pragma once
#include <windows.h>

#include <cstdint>

#include "logging/SharedFiles.h"
#include "logging/LineRing.h"
#include "logging/SharedFiles.h"
#include "logging/WaitingLine.h"

namespace OrvikLogging {

enum class CSharedOutcome {
    kNotTaken,    // no ring, no free slot, or lines too long: the path without the ring
    kNoMutex,     // taken back after the mutex's wait: written without the mutex
    kWritten,     // in the file; `endOffset` is the file's end just after them
    kHandedBack,  // the writer's open failed with `openError`: the owner queues them
};

struct CSharedResult {
    CSharedOutcome outcome = CSharedOutcome::kNotTaken;
    uint32_t endOffset = 0;
    DWORD openError = 0;
};

// The lines [first, last), all for the file at `path`, through the file's ring.
CSharedResult CommitThroughRing(const CSharedFile& shared, const wchar_t* path, const CWaitingLine* first,
                                const CWaitingLine* last);

// With the file's mutex held: every waiting slot of the ring into the file, in the ring's
// order; the slots it finished (Written or Failed) in `finished`, their count returned.
// Their owners are woken by the caller.
uint32_t WriteWaitingSlots(CLineRing& ring, const wchar_t* path, uint32_t (&finished)[kRingSlots]);

}  // namespace OrvikLogging
