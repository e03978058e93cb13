#include "tools/faxbulk/SendPreparation.h"

#include <windows.h>

#include <cmath>
#include <cstdio>

#include "fax/page/CodingSizes.h"
#include "fax/page/HeaderLine.h"

namespace FaxBulk {

namespace {

constexpr double kLongPageSeconds = 60;
constexpr size_t kBytesPerKilobyte = 1000;

std::string Seconds(double seconds) { return std::to_string(std::lround(std::ceil(seconds))) + " s"; }

}  // namespace

void AddHeaderLines(std::vector<Fax::PageImage>& pages, const std::string& format, const std::string& stationId) {
    SYSTEMTIME now{};
    GetLocalTime(&now);
    char date[16];
    char time[8];
    std::snprintf(date, sizeof date, "%04u-%02u-%02u", now.wYear, now.wMonth, now.wDay);
    std::snprintf(time, sizeof time, "%02u:%02u", now.wHour, now.wMinute);
    Fax::HeaderFields fields{date, time, stationId, 1, static_cast<unsigned>(pages.size())};
    for (size_t i = 0; i < pages.size(); ++i) {
        fields.page = static_cast<unsigned>(i + 1);
        Fax::AddHeaderLine(pages[i], Fax::ExpandHeader(format, fields));
    }
}

void TellLineTime(const std::vector<Fax::PageImage>& pages, unsigned bitsPerSecond, Fax::PageCoding best, bool ecm,
                  const std::function<void(const std::string&)>& tell) {
    const bool mmr = best == Fax::PageCoding::Mmr && ecm;
    const Fax::CodingSizes sizes = Fax::MeasureCodings(pages, mmr);
    const Fax::PageCoding coding = Fax::SmallestCoding(sizes, best != Fax::PageCoding::Mh, mmr);
    const size_t total = sizes.Total(coding);
    std::string line = "line time: " + std::to_string(pages.size()) + " pages, " +
                       std::to_string((total + kBytesPerKilobyte - 1) / kBytesPerKilobyte) + " KB in " +
                       Fax::CodingName(coding) + " at " + std::to_string(bitsPerSecond) + " bit/s, about " +
                       Seconds(Fax::LineSeconds(total, bitsPerSecond)) + " of page data";
    if (coding != Fax::PageCoding::Mh) {
        line += " (MH: " + Seconds(Fax::LineSeconds(sizes.Total(Fax::PageCoding::Mh), bitsPerSecond)) + ")";
    }
    tell(line);
    const std::vector<size_t>& pageBytes = sizes.pageBytes[static_cast<size_t>(coding)];
    for (size_t i = 0; i < pageBytes.size(); ++i) {
        const double seconds = Fax::LineSeconds(pageBytes[i], bitsPerSecond);
        if (seconds > kLongPageSeconds) {
            tell("warning: page " + std::to_string(i + 1) + " takes about " + Seconds(seconds) +
                 " on the line, over a minute (" + std::to_string(pageBytes[i] / kBytesPerKilobyte) + " KB in " +
                 Fax::CodingName(coding) + ")");
        }
    }
}

}  // namespace FaxBulk
