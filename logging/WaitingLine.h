// A complete line on its way to its file, and the ticket of the logging call that made it.
#pragma once
#include <cstdint>
#include <string>

#include "logging/Settings.h"

namespace OrvikLogging {

// The last line a logging call handed to the module's writer; 0 for none.
struct CLineTicket {
    uint64_t last = 0;
};

struct CWaitingLine {
    CLogFileRecord* record;  // the file's record; records live as long as the module's block
    std::wstring text;       // the complete line: prefix, indentation, text and line end
};

}  // namespace OrvikLogging
