#include "fax/page/HeaderLine.h"

#include <algorithm>

#include "fax/page/HeaderFont.h"

namespace Fax {

namespace {

constexpr unsigned kPixelWidth = 2;       // page pixels across for one of a glyph's (1.2 mm a character)
constexpr unsigned kFinePixelHeight = 2;  // page lines for one of a glyph's rows, fine (1.8 mm a character)
constexpr unsigned kStandardPixelHeight = 1;
constexpr unsigned kAdvance = (kGlyphWidth + 1) * kPixelWidth;
constexpr unsigned kLeftMargin = 48;  // 6 mm, clear of what a printer cannot reach
constexpr unsigned kMarginRows = 2;   // glyph rows of white above and below the text
constexpr unsigned kMostCharacters = (kFaxLineWidth - 2 * kLeftMargin) / kAdvance;
// The longest each field may expand to: a station ID holds 20 characters (T.30), pages are
// counted in at most five digits.
constexpr size_t kDateLength = 10, kTimeLength = 5, kStationIdLength = 20, kPageDigits = 5;

unsigned PixelHeight(bool fine) { return fine ? kFinePixelHeight : kStandardPixelHeight; }

// The field's text for a format letter; false for a letter that names no field.
bool FieldText(char letter, const HeaderFields& fields, std::string& text) {
    switch (letter) {
        case 'd': text = fields.date; return true;
        case 't': text = fields.time; return true;
        case 'i': text = fields.stationId; return true;
        case 'p': text = std::to_string(fields.page); return true;
        case 'n': text = std::to_string(fields.pages); return true;
        case '%': text = "%"; return true;
        default: return false;
    }
}

void Draw(PageImage& page, unsigned top, const std::string& text) {
    const unsigned pixelHeight = PixelHeight(page.fine);
    const size_t stride = page.Stride();
    for (size_t i = 0; i < text.size() && i < kMostCharacters; ++i) {
        const uint8_t* rows = GlyphRows(text[i]);
        const unsigned left = kLeftMargin + static_cast<unsigned>(i) * kAdvance;
        for (unsigned row = 0; row < kGlyphHeight; ++row) {
            for (unsigned column = 0; column < kGlyphWidth; ++column) {
                if (((rows[row] >> (kGlyphWidth - 1 - column)) & 1u) == 0) continue;
                for (unsigned dy = 0; dy < pixelHeight; ++dy) {
                    uint8_t* line = page.bits.data() + (top + row * pixelHeight + dy) * stride;
                    for (unsigned dx = 0; dx < kPixelWidth; ++dx) {
                        const unsigned x = left + column * kPixelWidth + dx;
                        line[x / 8] |= static_cast<uint8_t>(0x80u >> (x % 8));
                    }
                }
            }
        }
    }
}

}  // namespace

std::string HeaderFormatProblem(const std::string& format) {
    const HeaderFields longest{std::string(kDateLength, '0'), std::string(kTimeLength, '0'),
                               std::string(kStationIdLength, '0'), 99999, 99999};
    size_t length = 0;
    for (size_t i = 0; i < format.size(); ++i) {
        const char c = format[i];
        if (c < ' ' || c > '~') return "the header may hold printable ASCII only";
        if (c != '%') {
            ++length;
            continue;
        }
        std::string text;
        if (i + 1 == format.size() || !FieldText(format[i + 1], longest, text)) {
            return "\"%" + format.substr(i + 1, 1) +
                   "\" is no field of the header (%d date, %t time, %i station ID, %p page, %n pages, %% a percent "
                   "sign)";
        }
        length += format[i + 1] == 'p' || format[i + 1] == 'n' ? kPageDigits : text.size();
        ++i;
    }
    if (length > kMostCharacters) {
        return "the header may be " + std::to_string(length) + " characters long, more than the " +
               std::to_string(kMostCharacters) + " that fit across the page";
    }
    return std::string();
}

std::string ExpandHeader(const std::string& format, const HeaderFields& fields) {
    std::string line;
    for (size_t i = 0; i < format.size(); ++i) {
        std::string text;
        if (format[i] == '%' && i + 1 < format.size() && FieldText(format[i + 1], fields, text)) {
            line += text;
            ++i;
        } else {
            line += format[i];
        }
    }
    return line;
}

HeaderGeometry HeaderGeometryFor(bool fine) {
    return {kLeftMargin, kMarginRows * PixelHeight(fine), kPixelWidth, PixelHeight(fine), kAdvance, kMostCharacters};
}

unsigned HeaderBandLines(bool fine) { return (kGlyphHeight + 2 * kMarginRows) * PixelHeight(fine); }

PageImage HeaderBand(const std::string& text, bool fine) {
    PageImage band;
    band.width = kFaxLineWidth;
    band.height = HeaderBandLines(fine);
    band.fine = fine;
    band.bits.assign(band.Stride() * band.height, 0);
    Draw(band, kMarginRows * PixelHeight(fine), text);
    return band;
}

void AddHeaderLine(PageImage& page, const std::string& text) {
    PadToFaxWidth(page);
    const PageImage band = HeaderBand(text, page.fine);
    if (page.height + band.height <= kMaxPageLines) {
        page.bits.insert(page.bits.begin(), band.bits.begin(), band.bits.end());
        page.height += band.height;
    } else {
        std::copy(band.bits.begin(), band.bits.end(), page.bits.begin());
    }
}

}  // namespace Fax
