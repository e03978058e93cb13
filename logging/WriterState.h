// What only the module's writer touches, with the writer's turn held (GroupCommit.h): the lines
// that could not be written, the mutexes and rings of the files the module writes, the writer's
// scratch text and its batch. Reached only through the turn (CWriterTurn::State), so code that
// does not hold it cannot name it.
#pragma once
#include <cstddef>
#include <vector>

#include "logging/SharedFiles.h"
#include "logging/UnwrittenLines.h"
#include "logging/WaitingLine.h"

namespace OrvikLogging {

constexpr size_t kWriterScratchChars = 260;

struct CWriterState {
    CUnwrittenLines unwrittenLines;
    CSharedFiles sharedFiles;
    wchar_t scratch[kWriterScratchChars] = {};
    // The lines of the batch being written, reused so that a batch allocates nothing.
    std::vector<CWaitingLine> batch;
};

}  // namespace OrvikLogging
