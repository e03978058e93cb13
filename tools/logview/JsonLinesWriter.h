// One JSON object per log line, for log pipelines: date, time, counter, elapsed_ms, pid,
// tid, src_line, kind, depth, text, dur_us, each only where the line has that column.
#pragma once
#include <string>

#include "tools/logview/LogRecord.h"

namespace LogView {

std::string JsonLineOf(const LogRecord& record);

}  // namespace LogView
