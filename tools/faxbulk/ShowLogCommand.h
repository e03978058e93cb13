// faxbulk show-log FILE: a log file (UTF-16 little-endian, with or without byte-order
// mark) printed as UTF-8, byte for byte otherwise (line ends stay CR LF).
#pragma once
#include <string>

namespace FaxBulk {

int RunShowLog(const std::wstring& path);

}  // namespace FaxBulk
