// Pages brought to the fax grid: area scaling, turning, error diffusion, the LZW and Deflate
// strip decoders, and page files of other widths, resolutions and colours as the loader takes them.
#include <gtest/gtest.h>
#include <windows.h>
#include <zlib.h>

#include <string>
#include <vector>

#include "TempFolder.h"
#include "TestPages.h"
#include "fax/page/ErrorDiffusion.h"
#include "fax/page/FileBytes.h"
#include "fax/page/PageFiles.h"
#include "fax/page/PageScaling.h"
#include "fax/page/TiffDeflate.h"
#include "fax/page/TiffLzw.h"
#include "tools/common/TextConversion.h"

using namespace Fax;
using namespace FaxTests;

namespace {

GreyImage Grey(unsigned width, unsigned height, const std::function<uint8_t(unsigned, unsigned)>& level) {
    GreyImage grey;
    grey.width = width;
    grey.height = height;
    grey.xDpi = grey.yDpi = 300;
    grey.levels.resize(static_cast<size_t>(width) * height);
    for (unsigned y = 0; y < height; ++y)
        for (unsigned x = 0; x < width; ++x) grey.Row(y)[x] = level(x, y);
    return grey;
}

double MeanLevel(const GreyImage& grey) {
    double sum = 0;
    for (uint8_t level : grey.levels) sum += level;
    return sum / grey.levels.size();
}

// The share of black pixels in the page's first `width` columns.
double Darkness(const PageImage& page, unsigned width) {
    size_t black = 0;
    for (unsigned y = 0; y < page.height; ++y)
        for (unsigned x = 0; x < width; ++x) black += IsBlack(page, x, y) ? 1 : 0;
    return static_cast<double>(black) / (static_cast<double>(width) * page.height);
}

uint8_t Stripes(unsigned x, unsigned y) { return static_cast<uint8_t>((x * 37 + y * 11) % 256); }

}  // namespace

TEST(PageScaling, AreaScalingKeepsTheMeanAndTheBlocks) {
    const GreyImage source = Grey(300, 200, Stripes);
    struct Case {
        unsigned width, height;
    };
    for (const Case c : {Case{300, 200}, Case{150, 100}, Case{123, 77}, Case{600, 410}, Case{1, 1}, Case{301, 199}}) {
        const GreyImage scaled = ScaleByArea(source, c.width, c.height);
        ASSERT_EQ(scaled.levels.size(), static_cast<size_t>(c.width) * c.height);
        EXPECT_NEAR(MeanLevel(scaled), MeanLevel(source), 0.6) << c.width << " x " << c.height;
        EXPECT_DOUBLE_EQ(scaled.xDpi, 300.0 * c.width / 300);
    }
    EXPECT_TRUE(ScaleByArea(source, 300, 200).levels == source.levels);
    // Halving: each new pixel is the rounded mean of its 2 x 2 block.
    const GreyImage half = ScaleByArea(source, 150, 100);
    for (unsigned y = 0; y < 100; y += 9)
        for (unsigned x = 0; x < 150; x += 7) {
            const unsigned sum = source.At(2 * x, 2 * y) + source.At(2 * x + 1, 2 * y) + source.At(2 * x, 2 * y + 1) +
                                 source.At(2 * x + 1, 2 * y + 1);
            EXPECT_NEAR(half.At(x, y), sum / 4.0, 0.51) << x << "," << y;
        }
}

TEST(PageScaling, TurningMovesTheTopEdgeToTheLeft) {
    const GreyImage source = Grey(5, 3, [](unsigned x, unsigned y) { return static_cast<uint8_t>(10 * y + x); });
    const GreyImage turned = TurnQuarterLeft(source);
    ASSERT_EQ(turned.width, 3u);
    ASSERT_EQ(turned.height, 5u);
    for (unsigned y = 0; y < 5; ++y)
        for (unsigned x = 0; x < 3; ++x) EXPECT_EQ(turned.At(x, y), source.At(4 - y, x)) << x << "," << y;
    EXPECT_TRUE(TurnQuarterLeft(TurnQuarterLeft(TurnQuarterLeft(turned))).levels == source.levels);
}

TEST(ErrorDiffusion, EveryLevelKeepsItsDarkness) {
    for (unsigned level : {0u, 1u, 17u, 64u, 127u, 128u, 200u, 254u, 255u}) {
        const GreyImage flat = Grey(256, 128, [level](unsigned, unsigned) { return static_cast<uint8_t>(level); });
        const PageImage page = DiffuseToBilevel(flat, true);
        ASSERT_EQ(page.width, 256u);
        ASSERT_EQ(page.height, 128u);
        EXPECT_NEAR(Darkness(page, 256), 1.0 - level / 255.0, 0.005) << level;
    }
    // A ramp: each band of columns as dark as its level.
    const GreyImage ramp = Grey(256, 256, [](unsigned x, unsigned) { return static_cast<uint8_t>(x); });
    const PageImage page = DiffuseToBilevel(ramp, false);
    EXPECT_FALSE(page.fine);
    for (unsigned band = 0; band < 256; band += 32) {
        size_t black = 0;
        for (unsigned y = 0; y < 256; ++y)
            for (unsigned x = band; x < band + 32; ++x) black += IsBlack(page, x, y) ? 1 : 0;
        EXPECT_NEAR(black / (32.0 * 256), 1.0 - (band + 15.5) / 255.0, 0.03) << band;
    }
}

TEST(TiffLzw, CodesDecodeAndBrokenOnesAreRefused) {
    // Codes of 9 bits, most significant first.
    auto pack = [](const std::vector<unsigned>& codes) {
        std::vector<uint8_t> bytes;
        size_t bits = 0;
        for (unsigned code : codes)
            for (unsigned i = 9; i-- > 0; ++bits) {
                if (bits % 8 == 0) bytes.push_back(0);
                bytes.back() = static_cast<uint8_t>(bytes.back() | ((code >> i) & 1u) << (7 - bits % 8));
            }
        return bytes;
    };
    struct Case {
        const char* name;
        std::vector<unsigned> codes;
        size_t wanted;
        bool whole;
        std::string text;
    };
    const Case cases[] = {
        // 258 = "AB", 259 = "BA", 260 = "ABA" (the code being made), 261 = "ABAB".
        {"abababa", {256, 'A', 'B', 258, 260, 257}, 7, true, "ABABABA"},
        {"cut_at_wanted", {256, 'A', 'B', 258, 260, 257}, 4, true, "ABAB"},
        {"ends_early", {256, 'A', 'B', 257}, 7, false, "AB"},
        {"clear_inside", {256, 'A', 'B', 256, 'C', 258, 257}, 4, true, "ABCC"},
        {"code_of_before_the_clear", {256, 'A', 'B', 256, 'C', 259, 257}, 4, false, "ABC"},
        {"code_not_made_yet", {256, 'A', 300, 257}, 7, false, "A"},
        {"first_code_not_a_byte", {256, 258, 257}, 3, false, ""},
        {"nothing", {}, 3, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<uint8_t> data = pack(c.codes);
        std::vector<uint8_t> out;
        EXPECT_EQ(DecodeLzw(data.data(), data.size(), c.wanted, out), c.whole);
        EXPECT_EQ(std::string(out.begin(), out.end()).substr(0, c.text.size()), c.text);
        EXPECT_LE(out.size(), c.wanted);
    }
}

TEST(TiffDeflate, ZlibStreamsInflateAndBrokenOnesAreRefused) {
    std::vector<uint8_t> plain(100000);
    for (size_t i = 0; i < plain.size(); ++i) plain[i] = static_cast<uint8_t>(i * i % 251);
    uLongf packedSize = compressBound(static_cast<uLong>(plain.size()));
    std::vector<uint8_t> packed(packedSize);
    ASSERT_EQ(compress(packed.data(), &packedSize, plain.data(), static_cast<uLong>(plain.size())), Z_OK);
    packed.resize(packedSize);
    std::vector<uint8_t> garbled = packed;
    for (size_t i = 2; i < garbled.size(); i += 3) garbled[i] = static_cast<uint8_t>(garbled[i] ^ 0x5A);
    struct Case {
        const char* name;
        std::vector<uint8_t> data;
        size_t wanted;
        bool whole;
    };
    const Case cases[] = {
        {"whole", packed, plain.size(), true},
        {"less_wanted", packed, 1000, true},
        {"more_wanted", packed, plain.size() + 1, false},
        {"cut", std::vector<uint8_t>(packed.begin(), packed.begin() + packed.size() / 2), plain.size(), false},
        {"garbled", garbled, plain.size(), false},
        {"empty", {}, 10, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> out;
        EXPECT_EQ(InflateZlib(c.data.data(), c.data.size(), c.wanted, out), c.whole);
        ASSERT_LE(out.size(), c.wanted);
        if (c.whole) {
            EXPECT_TRUE(std::equal(out.begin(), out.end(), plain.begin()));
        }
    }
}

namespace {

std::vector<uint8_t> Bytes(const std::string& text) { return std::vector<uint8_t>(text.begin(), text.end()); }

std::vector<uint8_t> Netpbm(const std::string& header, unsigned width, unsigned height, unsigned bytesPerPixel,
                            const std::function<uint8_t(unsigned, unsigned, unsigned)>& sample) {
    std::vector<uint8_t> bytes = Bytes(header + "\n" + std::to_string(width) + " " + std::to_string(height) +
                                       (header == "P4" ? "\n" : "\n255\n"));
    for (unsigned y = 0; y < height; ++y)
        for (unsigned x = 0; x < width * bytesPerPixel; ++x) bytes.push_back(sample(x, y, x % bytesPerPixel));
    return bytes;
}

}  // namespace

TEST(PageConversion, PagesAsPeopleHaveThemComeToTheFaxGrid) {
    std::vector<uint8_t> widePbm = Bytes("P4\n3456 4000\n");
    widePbm.resize(widePbm.size() + 3456 / 8 * 4000, 0xFF);
    // An image without a resolution spans the fax line with square pixels: its lines at 196 or
    // 98 a page that is 1728 / 204 inches wide.
    auto lines = [](unsigned across, unsigned down, bool fine) {
        return static_cast<unsigned>(down * (kFaxLineWidth / 204.0) / across * (fine ? 196 : 98) + 0.5);
    };
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        bool fine;
        unsigned height;  // of the fax page
        double darkness;
        const char* note;
    };
    const Case cases[] = {
        {"wide.pbm", widePbm, true, lines(3456, 4000, true), 1.0,
         "3456 x 4000 bilevel at no stated resolution, scaled"},
        {"grey.pgm", Netpbm("P5", 864, 1000, 1, [](unsigned, unsigned, unsigned) { return uint8_t{64}; }), true,
         lines(864, 1000, true), 1 - 64 / 255.0, "864 x 1000 grey at no stated resolution, scaled"},
        {"grey_standard.pgm", Netpbm("P5", 864, 1000, 1, [](unsigned, unsigned, unsigned) { return uint8_t{200}; }),
         false, lines(864, 1000, false), 1 - 200 / 255.0, " standard, dithered"},
        // Landscape: turned, so its 500 columns become the page's lines. Pure red: BT.601's luma 76.
        {"landscape.ppm",
         Netpbm("P6", 500, 300, 3, [](unsigned, unsigned, unsigned c) { return uint8_t(c == 0 ? 255 : 0); }), true,
         lines(300, 500, true), 1 - 76 / 255.0, "500 x 300 colour at no stated resolution, turned a quarter left"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = Tools::WideToUtf8(TrelwinTest::TempFolder()) + c.name;
        std::string error;
        ASSERT_TRUE(WriteFileBytes(path, c.bytes, error)) << error;
        PageLoadSettings settings;
        settings.fine = c.fine;
        std::vector<PageImage> pages;
        ConversionNotes notes;
        ASSERT_TRUE(LoadPageFile(path, pages, error, settings, &notes)) << error;
        DeleteFileW(Tools::Utf8ToWide(path).c_str());
        ASSERT_EQ(pages.size(), 1u);
        ASSERT_EQ(notes.size(), 1u);
        EXPECT_NE(notes[0].find(c.note), std::string::npos) << notes[0];
        EXPECT_EQ(pages[0].width, kFaxLineWidth);
        EXPECT_EQ(pages[0].fine, c.fine);
        EXPECT_NEAR(pages[0].height, c.height, 1);
        EXPECT_NEAR(Darkness(pages[0], kFaxLineWidth), c.darkness, 0.01);
    }
}
