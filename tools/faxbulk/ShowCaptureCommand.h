// faxbulk show-capture FILE [--html OUT]: a capture of a fax session (faxbulk fax ...
// --capture) as text lines, and as a timeline page with --html.
#pragma once
#include <string>
#include <vector>

namespace FaxBulk {

int RunShowCapture(const std::vector<std::wstring>& args);

}  // namespace FaxBulk
