// The header line a fax machine prints on every page it sends (date, time, its station ID,
// page N of M), drawn with HeaderFont in a band of white added above the page: nothing of the
// page is covered, and the page grows by the band.
#pragma once
#include <string>

#include "fax/page/PageImage.h"

namespace Fax {

struct HeaderFields {
    std::string date;       // YYYY-MM-DD
    std::string time;       // HH:MM
    std::string stationId;  // as sent in TSI
    unsigned page = 1;
    unsigned pages = 1;
};

// The fields of a format: %d date, %t time, %i station ID, %p page, %n pages, %% a percent sign.
constexpr char kDefaultHeaderFormat[] = "%d %t   %i   PAGE %p/%n";

// Empty when the format can be used, else why not: a field it does not know, a character the
// font lacks, or a line that might not fit across the page.
std::string HeaderFormatProblem(const std::string& format);

// The line's text for one page; the format passed HeaderFormatProblem.
std::string ExpandHeader(const std::string& format, const HeaderFields& fields);

// Where the band's characters go: the first glyph's top left pixel, the page pixels a glyph
// pixel takes across and down, and the step from one character to the next.
struct HeaderGeometry {
    unsigned left;
    unsigned top;
    unsigned pixelWidth;
    unsigned pixelHeight;
    unsigned advance;
    unsigned mostCharacters;
};
HeaderGeometry HeaderGeometryFor(bool fine);

// The band's height in lines at the page's resolution.
unsigned HeaderBandLines(bool fine);

// The band alone, 1728 pixels wide, with the text drawn as AddHeaderLine draws it.
PageImage HeaderBand(const std::string& text, bool fine);

// The band added above the page; a page already as long as a page may be gets it over its
// top lines instead.
void AddHeaderLine(PageImage& page, const std::string& text);

}  // namespace Fax
