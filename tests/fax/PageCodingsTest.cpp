// MR and MMR beside MH: the two-dimensional mode codes, round trips over patterns that sit on
// every mode's boundary, MR's K and tag bits, and what each coding does with damage.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "TestPages.h"
#include "fax/page/LineBits.h"
#include "fax/page/MhCodeTables.h"
#include "fax/page/ModeCodes.h"
#include "fax/page/PageCoder.h"

using namespace Fax;
using namespace FaxTests;

namespace {

const PageCoding kCodings[] = {PageCoding::Mh, PageCoding::Mr, PageCoding::Mmr};

std::vector<uint8_t> Encode(const PageImage& page, PageCoding coding, unsigned minBits = 0) {
    EncodeSettings settings;
    settings.coding = coding;
    settings.minBitsPerLine = minBits;
    return EncodePage(page, settings);
}

bool Decode(const std::vector<uint8_t>& data, PageCoding coding, bool fine, PageImage& page, DecodeStats& stats,
            size_t size = SIZE_MAX) {
    DecodeSettings settings;
    settings.coding = coding;
    settings.fine = fine;
    return DecodePage(data.data(), std::min(size, data.size()), settings, page, stats);
}

bool SameRows(const PageImage& a, unsigned rowA, const PageImage& b, unsigned rowB) {
    const size_t stride = a.Stride();
    return std::equal(a.bits.begin() + rowA * stride, a.bits.begin() + (rowA + 1) * stride,
                      b.bits.begin() + rowB * stride);
}

// The tag bit after each EOL of MR data.
std::vector<unsigned> MrTags(const std::vector<uint8_t>& data) {
    std::vector<unsigned> tags;
    LineBitReader in(data.data(), data.size());
    unsigned zeros = 0;
    unsigned bit = 0;
    while (in.Read(bit)) {
        if (bit == 0) {
            ++zeros;
            continue;
        }
        if (zeros >= kEolZeros && in.Read(bit)) {
            tags.push_back(bit);
        }
        zeros = 0;
    }
    return tags;
}

std::string Bits(MhCode code) {
    std::string word;
    for (unsigned i = code.length; i > 0; --i) word += ((code.bits >> (i - 1)) & 1u) ? '1' : '0';
    return word;
}

}  // namespace

TEST(ModeCodes, ArePrefixFreeAndDecodeToTheirMode) {
    std::vector<std::string> words = {Bits(kPassCode), Bits(kHorizontalCode), "0000001"};
    for (int offset = -kMaxVerticalOffset; offset <= kMaxVerticalOffset; ++offset) {
        const MhCode code = VerticalCode(offset);
        words.push_back(Bits(code));
        const ModeOfCode mode = ModeOf(code.bits, code.length);
        EXPECT_TRUE(mode.found && mode.mode == CodingMode::Vertical && mode.offset == offset) << offset;
    }
    EXPECT_EQ(std::set<std::string>(words.begin(), words.end()).size(), words.size());
    for (const std::string& word : words) {
        for (const std::string& other : words) {
            if (&word != &other) {
                EXPECT_NE(other.compare(0, word.size(), word), 0) << word << " / " << other;
            }
        }
    }
    EXPECT_EQ(ModeOf(kPassCode.bits, kPassCode.length).mode, CodingMode::Pass);
    EXPECT_EQ(ModeOf(kHorizontalCode.bits, kHorizontalCode.length).mode, CodingMode::Horizontal);
    EXPECT_EQ(ModeOf(0b0000001, 7).mode, CodingMode::Extension);
    EXPECT_FALSE(ModeOf(0b0000000, 7).found);
}

TEST(PageCodings, EveryPatternDecodesToTheSamePageInEveryCoding) {
    for (const PatternCase& pattern : kPatterns) {
        for (PageCoding coding : kCodings) {
            for (bool fine : {true, false}) {
                SCOPED_TRACE(std::string(pattern.name) + " " + CodingName(coding) + (fine ? " fine" : " standard"));
                const PageImage sent = DrawPage(kFaxLineWidth, 67, fine, pattern.painter);
                PageImage received;
                DecodeStats stats;
                ASSERT_TRUE(
                    Decode(Encode(sent, coding, coding == PageCoding::Mmr ? 0 : 900), coding, fine, received, stats));
                EXPECT_EQ(received.height, sent.height);
                EXPECT_TRUE(received.bits == sent.bits);
                EXPECT_EQ(stats.badLines, 0u);
                EXPECT_TRUE(stats.sawEnd);
                EXPECT_FALSE(stats.cutShort);
            }
        }
    }
}

TEST(PageCodings, NarrowPagesRoundTripToo) {
    for (unsigned width : {1u, 7u, 8u, 9u, 215u, 1000u}) {
        for (PageCoding coding : kCodings) {
            SCOPED_TRACE(std::to_string(width) + " " + CodingName(coding));
            const PageImage sent = DrawPage(width, 20, true, Noise);
            DecodeSettings settings;
            settings.coding = coding;
            settings.width = width;
            const std::vector<uint8_t> data = Encode(sent, coding);
            PageImage received;
            DecodeStats stats;
            ASSERT_TRUE(DecodePage(data.data(), data.size(), settings, received, stats));
            EXPECT_TRUE(received.bits == sent.bits);
        }
    }
}

TEST(PageCodings, TwoDimensionalCodingsAreShorterOnText) {
    const PageImage page = DrawPage(kFaxLineWidth, 400, true, TextLike);
    const size_t mh = Encode(page, PageCoding::Mh).size();
    const size_t mr = Encode(page, PageCoding::Mr).size();
    const size_t mmr = Encode(page, PageCoding::Mmr).size();
    EXPECT_LT(mr, mh);
    EXPECT_LT(mmr, mr);
}

TEST(MrCoding, EveryKthLineIsOneDimensional) {
    for (bool fine : {true, false}) {
        const PageImage page = DrawPage(kFaxLineWidth, 13, fine, Noise);
        const std::vector<unsigned> tags = MrTags(Encode(page, PageCoding::Mr));
        const unsigned k = fine ? 4 : 2;
        ASSERT_EQ(tags.size(), 1 + page.height - 1 + kRtcEols) << "an EOL before each line, then RTC";
        for (unsigned line = 0; line < page.height; ++line) {
            EXPECT_EQ(tags[line], line % k == 0 ? 1u : 0u) << "line " << line;
        }
        for (size_t i = page.height; i < tags.size(); ++i) EXPECT_EQ(tags[i], 1u) << "RTC is six EOL+1";
    }
}

TEST(MrCoding, ABrokenLineWaitsForTheNextOneDimensionalLine) {
    const PageImage sent = DrawPage(kFaxLineWidth, 24, true, Slope(2));
    std::vector<uint8_t> data = Encode(sent, PageCoding::Mr, 400);
    // Line 9 (two-dimensional, K = 4): ones over its codes make it undecodable.
    size_t eols = 0;
    size_t line9 = 0;
    LineBitReader in(data.data(), data.size());
    unsigned zeros = 0;
    unsigned bit = 0;
    for (size_t position = 1; in.Read(bit); ++position) {
        if (bit == 1 && zeros >= kEolZeros && ++eols == 10) line9 = position / 8 + 2;
        zeros = bit == 0 ? zeros + 1 : 0;
    }
    ASSERT_GT(line9, 0u);
    data[line9] = 0xFF;
    data[line9 + 1] = 0xFF;
    PageImage received;
    DecodeStats stats;
    ASSERT_TRUE(Decode(data, PageCoding::Mr, true, received, stats));
    ASSERT_EQ(received.height, sent.height);
    EXPECT_EQ(stats.badLines, 3u) << "lines 9, 10 and 11; line 12 is one-dimensional";
    EXPECT_TRUE(stats.sawEnd);
    for (unsigned y = 0; y < sent.height; ++y) {
        EXPECT_TRUE(SameRows(received, y, sent, y >= 9 && y <= 11 ? 8 : y)) << "line " << y;
    }
}

TEST(MmrCoding, ABrokenLineEndsTheDecodablePart) {
    const PageImage sent = DrawPage(kFaxLineWidth, 40, true, Noise);
    std::vector<uint8_t> data = Encode(sent, PageCoding::Mmr);
    const size_t middle = data.size() / 2;
    std::fill(data.begin() + middle, data.begin() + middle + 4, 0xFF);
    PageImage received;
    DecodeStats stats;
    ASSERT_TRUE(Decode(data, PageCoding::Mmr, true, received, stats));
    EXPECT_TRUE(stats.cutShort);
    EXPECT_FALSE(stats.sawEnd);
    EXPECT_EQ(stats.badLines, 1u);
    ASSERT_GT(received.height, 5u);
    ASSERT_LT(received.height, sent.height);
    // The line being decoded when the damage came may have drawn wrong; the ones before it not.
    for (unsigned y = 0; y + 1 < received.height; ++y) EXPECT_TRUE(SameRows(received, y, sent, y)) << y;
}

TEST(PageCodings, TruncatedDataGivesTheLinesBeforeTheCut) {
    const PageImage sent = DrawPage(kFaxLineWidth, 40, true, Noise);
    for (PageCoding coding : kCodings) {
        const std::vector<uint8_t> data = Encode(sent, coding);
        for (size_t cut = 0; cut < data.size(); cut += 53) {
            SCOPED_TRACE(std::string(CodingName(coding)) + " cut at " + std::to_string(cut));
            PageImage received;
            DecodeStats stats;
            const bool decoded = Decode(data, coding, true, received, stats, cut);
            EXPECT_EQ(decoded, received.height > 0);
            ASSERT_LE(received.height, sent.height);
            EXPECT_FALSE(stats.sawEnd);
            // MH lines end in EOL; a two-dimensional line may be cut inside and still fill the
            // width, so only the lines before the last must be the same.
            for (unsigned y = 0; y + 1 < received.height; ++y) EXPECT_TRUE(SameRows(received, y, sent, y)) << y;
        }
    }
}

TEST(PageCodings, HostileDataEndsCleanlyInEveryCoding) {
    std::vector<std::vector<uint8_t>> inputs = {{},
                                                std::vector<uint8_t>(4096, 0x00),
                                                std::vector<uint8_t>(4096, 0xFF),
                                                std::vector<uint8_t>(4096, 0x80),
                                                std::vector<uint8_t>(4096, 0x01)};
    std::vector<uint8_t> noise(1 << 16);
    uint32_t state = 7;
    for (uint8_t& byte : noise) {
        state = state * 1103515245u + 12345u;
        byte = static_cast<uint8_t>(state >> 16);
    }
    inputs.push_back(noise);
    // One-pixel vertical modes only, far more than a page: every line ends at the width.
    inputs.push_back(std::vector<uint8_t>(1 << 16, 0xFF));
    for (const std::vector<uint8_t>& input : inputs) {
        for (PageCoding coding : kCodings) {
            for (bool aligned : {false, true}) {
                DecodeSettings settings;
                settings.coding = coding;
                settings.byteAlignedRows = aligned;
                PageImage page;
                DecodeStats stats;
                DecodePage(input.data(), input.size(), settings, page, stats);
                EXPECT_LE(page.height, kMaxPageLines);
                EXPECT_EQ(page.bits.size(), page.Stride() * page.height);
                EXPECT_EQ(stats.lines, page.height);
            }
        }
    }
}

TEST(PageCodings, MaxLinesStopsDecoding) {
    const PageImage sent = DrawPage(kFaxLineWidth, 30, false, Noise);
    for (PageCoding coding : kCodings) {
        const std::vector<uint8_t> data = Encode(sent, coding);
        DecodeSettings settings;
        settings.coding = coding;
        settings.maxLines = 11;
        PageImage received;
        DecodeStats stats;
        ASSERT_TRUE(DecodePage(data.data(), data.size(), settings, received, stats)) << CodingName(coding);
        EXPECT_EQ(received.height, 11u) << CodingName(coding);
        EXPECT_TRUE(std::equal(received.bits.begin(), received.bits.end(), sent.bits.begin())) << CodingName(coding);
    }
}
