// The header line of sent pages: its fields, the formats refused, and the band drawn above the
// page read back glyph by glyph with the font.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "TestPages.h"
#include "fax/page/HeaderFont.h"
#include "fax/page/HeaderLine.h"

using namespace Fax;
using namespace FaxTests;

namespace {

std::vector<uint8_t> Rows(char c) {
    const uint8_t* rows = GlyphRows(c);
    return std::vector<uint8_t>(rows, rows + kGlyphHeight);
}

// The text of a band, each character cell sampled at its glyph pixels and matched against the
// font; trailing blanks dropped.
std::string ReadBack(const PageImage& page, unsigned top, bool fine) {
    const HeaderGeometry g = HeaderGeometryFor(fine);
    std::string text;
    for (unsigned i = 0; i < g.mostCharacters; ++i) {
        std::vector<uint8_t> cell(kGlyphHeight, 0);
        for (unsigned row = 0; row < kGlyphHeight; ++row)
            for (unsigned column = 0; column < kGlyphWidth; ++column) {
                const unsigned x = g.left + i * g.advance + column * g.pixelWidth;
                const unsigned y = top + g.top + row * g.pixelHeight;
                if (IsBlack(page, x, y)) cell[row] = static_cast<uint8_t>(cell[row] | 1u << (kGlyphWidth - 1 - column));
            }
        char found = '\0';
        for (char c = ' '; c <= '~'; ++c)
            if ((c < 'a' || c > 'z') && Rows(c) == cell) found = c;
        text += found == '\0' ? '#' : found;
    }
    return text.substr(0, text.find_last_not_of(' ') + 1);
}

}  // namespace

TEST(HeaderFont, EveryCharacterHasAGlyphOfItsOwn) {
    std::set<std::vector<uint8_t>> seen;
    for (char c = ' '; c <= '~'; ++c) {
        if (c >= 'a' && c <= 'z') {
            EXPECT_EQ(Rows(c), Rows(static_cast<char>(c - 'a' + 'A'))) << c;
            continue;
        }
        EXPECT_TRUE(seen.insert(Rows(c)).second) << "'" << c << "' looks like another character";
        for (uint8_t row : Rows(c)) EXPECT_LT(row, 1u << kGlyphWidth) << c;
    }
    EXPECT_EQ(Rows('\x7F'), Rows('?'));
    EXPECT_EQ(Rows('\n'), Rows('?'));
}

TEST(HeaderLine, FieldsAreFilledIn) {
    const HeaderFields fields{"2027-01-04", "00:15", "+49 30 1234567", 3, 12};
    const struct {
        const char* format;
        const char* line;
    } cases[] = {
        {kDefaultHeaderFormat, "2027-01-04 00:15   +49 30 1234567   PAGE 3/12"},
        {"%i", "+49 30 1234567"},
        {"Page %p of %n, 100%%", "Page 3 of 12, 100%"},
        {"", ""},
        {"%d%t", "2027-01-0400:15"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(HeaderFormatProblem(c.format), "") << c.format;
        EXPECT_EQ(ExpandHeader(c.format, fields), c.line) << c.format;
    }
}

TEST(HeaderLine, FormatsThatCannotBeDrawnAreRefused) {
    const struct {
        std::string format;
        const char* reason;
    } cases[] = {
        {"%x", "\"%x\" is no field"},
        {"PAGE %", "\"%\" is no field"},
        {"tab\there", "printable ASCII"},
        {"\xC3\xA4", "printable ASCII"},
        {std::string(140, 'X'), "more than the 136 that fit"},
        {std::string(100, 'X') + "%i%i", "more than the 136"},
    };
    for (const auto& c : cases) {
        EXPECT_NE(HeaderFormatProblem(c.format).find(c.reason), std::string::npos)
            << c.format << ": " << HeaderFormatProblem(c.format);
    }
    EXPECT_EQ(HeaderFormatProblem(std::string(131, 'X') + "%p"), "");
}

TEST(HeaderLine, TheBandGoesAboveThePageAndReadsBack) {
    const std::string text = "2027-01-04 00:15 FROM +1 (555) 0100: PAGE 1/2 [#%&*!?]";
    for (bool fine : {true, false}) {
        SCOPED_TRACE(fine ? "fine" : "standard");
        const PageImage original = DrawPage(kFaxLineWidth, 300, fine, Noise);
        PageImage page = original;
        AddHeaderLine(page, text);
        const unsigned band = HeaderBandLines(fine);
        ASSERT_EQ(page.height, original.height + band);
        EXPECT_TRUE(std::equal(original.bits.begin(), original.bits.end(), page.bits.begin() + band * page.Stride()));
        EXPECT_EQ(ReadBack(page, 0, fine), text);
        EXPECT_TRUE(HeaderBand(text, fine).bits ==
                    std::vector<uint8_t>(page.bits.begin(), page.bits.begin() + band * page.Stride()));
        // Nothing is drawn outside the glyphs' cells.
        const HeaderGeometry g = HeaderGeometryFor(fine);
        for (unsigned y = 0; y < band; ++y)
            for (unsigned x = 0; x < kFaxLineWidth; ++x) {
                const bool inText = x >= g.left && x < g.left + text.size() * g.advance && y >= g.top &&
                                    y < g.top + kGlyphHeight * g.pixelHeight;
                if (!inText) {
                    ASSERT_FALSE(IsBlack(page, x, y)) << x << "," << y;
                }
            }
    }
    // A page as long as a page may be gets the band over its top.
    PageImage longest = DrawPage(kFaxLineWidth, kMaxPageLines, true, White);
    AddHeaderLine(longest, "LONG");
    EXPECT_EQ(longest.height, kMaxPageLines);
    EXPECT_EQ(ReadBack(longest, 0, true), "LONG");
}
