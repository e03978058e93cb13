// faxbulk show-log FILE [--html OUT [--capture CAP]] [--trace-json OUT] [--json [--follow]]:
// a log file (UTF-16LE text, disk files only) printed as UTF-8, or turned into a timeline
// page (with the modem lane of a fax session's capture), a trace-event file, or JSON lines
// on standard output (--follow waits for more, as tail -f).
#pragma once
#include <string>
#include <vector>

namespace FaxBulk {

int RunShowLog(const std::vector<std::wstring>& args);

}  // namespace FaxBulk
