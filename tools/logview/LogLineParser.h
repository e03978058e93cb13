// Takes a log line apart: the prefix columns in their fixed order (date, time, counter,
// elapsed, process, thread, source line), the markers, the indentation, the text and
// an exit line's duration. Anything that does not fit a column becomes text.
#pragma once
#include <string>

#include "tools/logview/LogRecord.h"

namespace LogView {

LogRecord ParseLogLine(const std::wstring& line, uint64_t lineNumber);

}  // namespace LogView
