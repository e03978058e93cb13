// What fax send does to its pages and says of them before it dials: the header line on each
// page, and the time the document's page data will take on the line.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "fax/page/PageCoder.h"
#include "fax/page/PageImage.h"

namespace FaxBulk {

// Each page gets its header line (fax/page/HeaderLine.h): the local date and time now, the
// station ID, page N of M.
void AddHeaderLines(std::vector<Fax::PageImage>& pages, const std::string& format, const std::string& stationId);

// The document's page data at the rate, in the smallest coding the options allow (MMR only
// with ECM) and in MH (which every remote takes); a warning for each page over a minute:
// "line time: 3 pages, 45 KB in MMR at 14400 bit/s, about 26 s of page data (MH: 31 s)".
void TellLineTime(const std::vector<Fax::PageImage>& pages, unsigned bitsPerSecond, Fax::PageCoding best, bool ecm,
                  const std::function<void(const std::string&)>& tell);

}  // namespace FaxBulk
