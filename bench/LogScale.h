// One log file under many writers, outside the table: lines per second of a team of threads
// logging on, and the latency of each WriteBulk (median, 99th percentile). Several copies of
// the program started at once measure processes sharing the file.
#pragma once
#include <string>

namespace Bench {

// --log-scale FOLDER THREADS PAIRS [PAUSE]: FOLDER's trelwinfax32.dll (with trelwin32.dll
// beside it), THREADS threads of PAIRS WriteBulk+ReadBulk pairs each on the loop device, PAUSE
// milliseconds after each pair (0 unless given), with whatever logging the registry holds;
// prints one line of figures.
int RunLogScale(const std::wstring& folder, int threads, unsigned long pairs, unsigned long pauseMs);

}  // namespace Bench
