// The logging configuration of the benchmark runs, written to the per-user registry
// root of the logging library (this program runs alone in its prefix).
#pragma once
#include <string>

namespace Bench {

// Nothing configured: every enable test says no.
void ConfigureLoggingOff();
// Entry and exit lines with date, time, thread id and duration into `logFile`.
void ConfigureLoggingOn(const std::wstring& logFile);

}  // namespace Bench
