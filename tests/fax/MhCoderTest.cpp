// The MH coder: what it writes decodes to the same page, line lengths honour the minimum,
// and the decoder survives damage and hostile data.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "TestPages.h"
#include "fax/page/LineBits.h"
#include "fax/page/MhCodeTables.h"
#include "fax/page/MhCoder.h"

using namespace Fax;
using namespace FaxTests;

namespace {

PageImage Decode(const std::vector<uint8_t>& data, MhDecodeStats& stats, unsigned width = kFaxLineWidth) {
    PageImage page;
    DecodePageMh(data.data(), data.size(), width, true, page, stats);
    return page;
}

std::vector<std::string> CodeWords(MhColor color) {
    std::vector<std::string> words;
    auto add = [&words](MhCode code) {
        std::string word;
        for (unsigned i = code.length; i > 0; --i) {
            word += ((code.bits >> (i - 1)) & 1u) ? '1' : '0';
        }
        words.push_back(word);
    };
    for (unsigned run = 0; run <= kMaxTerminatingRun; ++run) {
        add(TerminatingCode(color, run));
    }
    for (unsigned run = kMakeupStep; run <= kMaxMakeupRun; run += kMakeupStep) {
        add(MakeupCode(color, run));
    }
    add(kEol);
    return words;
}

// Bit positions just past each EOL of a coded page.
std::vector<size_t> EolEnds(const std::vector<uint8_t>& data) {
    std::vector<size_t> ends;
    LineBitReader in(data.data(), data.size());
    unsigned zeros = 0;
    unsigned bit = 0;
    for (size_t position = 1; in.Read(bit); ++position) {
        if (bit == 0) {
            ++zeros;
            continue;
        }
        if (zeros >= kEolZeros) {
            ends.push_back(position);
        }
        zeros = 0;
    }
    return ends;
}

}  // namespace

TEST(MhCodeTables, EveryColourIsPrefixFreeAndDecodesToItsRun) {
    for (MhColor color : {MhColor::White, MhColor::Black}) {
        const std::vector<std::string> words = CodeWords(color);
        const std::set<std::string> distinct(words.begin(), words.end());
        EXPECT_EQ(distinct.size(), words.size());
        for (const std::string& word : words) {
            for (const std::string& other : words) {
                if (&word != &other) {
                    EXPECT_NE(other.compare(0, word.size(), word), 0) << word << " is a prefix of " << other;
                }
            }
        }
        for (unsigned run = 0; run <= kMaxMakeupRun; run += run < kMakeupStep ? 1 : kMakeupStep) {
            const MhCode code = run <= kMaxTerminatingRun ? TerminatingCode(color, run) : MakeupCode(color, run);
            EXPECT_EQ(RunOfCode(color, code.bits, code.length), static_cast<int>(run));
        }
    }
}

TEST(MhCoder, EveryPatternDecodesToTheSamePageWithRtc) {
    for (const PatternCase& pattern : kPatterns) {
        for (unsigned minBits : {0u, 1000u}) {
            SCOPED_TRACE(std::string(pattern.name) + " min bits " + std::to_string(minBits));
            const PageImage sent = DrawPage(kFaxLineWidth, 60, true, pattern.painter);
            MhDecodeStats stats;
            const PageImage received = Decode(EncodePageMh(sent, minBits), stats);
            EXPECT_EQ(received.height, sent.height);
            EXPECT_TRUE(received.bits == sent.bits);
            EXPECT_EQ(stats.lines, sent.height);
            EXPECT_EQ(stats.badLines, 0u);
            EXPECT_TRUE(stats.sawEnd);
        }
    }
}

TEST(MhCoder, EachLineWithItsFillTakesAtLeastTheMinimum) {
    const unsigned minBits = 700;
    const PageImage page = DrawPage(kFaxLineWidth, 30, false, Noise);
    const std::vector<uint8_t> data = EncodePageMh(page, minBits);
    const std::vector<size_t> ends = EolEnds(data);
    ASSERT_EQ(ends.size(), 1 + page.height + kRtcEols - 1);
    for (unsigned line = 0; line < page.height; ++line) {
        EXPECT_GE(ends[line + 1] - ends[line] - kEol.length, minBits) << "line " << line;
    }
    for (size_t i = page.height + 1; i < ends.size(); ++i) {
        EXPECT_EQ(ends[i] - ends[i - 1], kEol.length) << "RTC is six EOLs in a row";
    }
}

TEST(MhDecoder, ABrokenLineIsCountedAndReplacedByTheOneBefore) {
    const PageImage sent = DrawPage(kFaxLineWidth, 20, true, [](unsigned x, unsigned y) { return x < 100 + 50 * y; });
    std::vector<uint8_t> data = EncodePageMh(sent, 0);
    // Ones where line 10's codes are: a run far too long, then resynchronisation at the next EOL.
    const size_t line10 = EolEnds(data)[10] / 8 + 1;
    data[line10] = 0xFF;
    data[line10 + 1] = 0xFF;
    MhDecodeStats stats;
    const PageImage received = Decode(data, stats);
    ASSERT_EQ(received.height, sent.height);
    EXPECT_EQ(stats.badLines, 1u);
    EXPECT_TRUE(stats.sawEnd);
    const size_t stride = sent.Stride();
    for (unsigned y = 0; y < sent.height; ++y) {
        const unsigned expected = y == 10 ? 9 : y;
        EXPECT_TRUE(std::equal(received.bits.begin() + y * stride, received.bits.begin() + (y + 1) * stride,
                               sent.bits.begin() + expected * stride))
            << "line " << y;
    }
}

TEST(MhDecoder, TheLongestRunOfBadLinesIsCounted) {
    const PageImage sent = DrawPage(kFaxLineWidth, 30, true, [](unsigned x, unsigned y) { return x < 100 + 50 * y; });
    std::vector<uint8_t> data = EncodePageMh(sent, 0);
    const std::vector<size_t> ends = EolEnds(data);
    // Lines 5 and 6 broken (a run of two), then 12, 13 and 14 (a run of three), then 20 alone.
    for (unsigned line : {5u, 6u, 12u, 13u, 14u, 20u}) {
        const size_t at = ends[line] / 8 + 1;
        data[at] = 0xFF;
        data[at + 1] = 0xFF;
    }
    MhDecodeStats stats;
    Decode(data, stats);
    EXPECT_EQ(stats.badLines, 6u);
    EXPECT_EQ(stats.longestBadRun, 3u);
}

TEST(MhDecoder, FillAndLeadingEolsAreSkipped) {
    const PageImage sent = DrawPage(kFaxLineWidth, 8, true, Checkerboard);
    LineBitWriter prefix;
    prefix.PutZeros(5);
    prefix.Put(kEol);
    prefix.PutZeros(40);  // fill before the page's own first EOL
    std::vector<uint8_t> data = prefix.Take();
    // The prefix ends inside a byte; pad it with zeros (more fill) to a byte boundary.
    const std::vector<uint8_t> page = EncodePageMh(sent, 2000);
    data.insert(data.end(), page.begin(), page.end());
    MhDecodeStats stats;
    const PageImage received = Decode(data, stats);
    EXPECT_TRUE(received.bits == sent.bits);
    EXPECT_EQ(stats.badLines, 0u);
}

TEST(MhDecoder, TruncatedDataGivesTheLinesBeforeTheCut) {
    const PageImage sent = DrawPage(kFaxLineWidth, 40, true, Noise);
    const std::vector<uint8_t> data = EncodePageMh(sent, 0);
    for (size_t cut = 0; cut < data.size(); cut += 37) {
        MhDecodeStats stats;
        PageImage received;
        const bool decoded = DecodePageMh(data.data(), cut, kFaxLineWidth, true, received, stats);
        EXPECT_EQ(decoded, received.height > 0);
        ASSERT_LE(received.height, sent.height) << "cut at " << cut;
        EXPECT_TRUE(std::equal(received.bits.begin(), received.bits.end(), sent.bits.begin())) << "cut at " << cut;
        EXPECT_FALSE(stats.sawEnd);
    }
}

TEST(MhDecoder, HostileDataEndsCleanly) {
    std::vector<std::vector<uint8_t>> inputs = {
        {}, std::vector<uint8_t>(4096, 0x00), std::vector<uint8_t>(4096, 0xFF), std::vector<uint8_t>(4096, 0x80)};
    std::vector<uint8_t> noise(1 << 16);
    uint32_t state = 1;
    for (uint8_t& byte : noise) {
        state = state * 1103515245u + 12345u;
        byte = static_cast<uint8_t>(state >> 16);
    }
    inputs.push_back(noise);
    // Nothing but EOLs: every line between the first and RTC is empty.
    LineBitWriter eols;
    for (int i = 0; i < 5000; ++i) {
        eols.Put(kEol);
    }
    inputs.push_back(eols.Take());
    for (const std::vector<uint8_t>& input : inputs) {
        MhDecodeStats stats;
        PageImage page;
        DecodePageMh(input.data(), input.size(), kFaxLineWidth, true, page, stats);
        EXPECT_LE(page.height, kMaxPageLines);
        EXPECT_EQ(page.bits.size(), page.Stride() * page.height);
        EXPECT_EQ(stats.lines, page.height);
    }
    MhDecodeStats stats;
    PageImage page;
    EXPECT_FALSE(DecodePageMh(nullptr, 100, kFaxLineWidth, true, page, stats));
}

// Lines lost (EOLs with nothing between) followed by a bad line: the repeats that stand for
// them, and the bad line's own, stop at the page's line limit (five empty lines would be RTC).
TEST(MhDecoder, LinesLostBeforeABadLineStayWithinTheLimit) {
    struct Case {
        unsigned maxLines, goodLines, lostLines;
    };
    const Case cases[] = {{10, 8, 3}, {10, 9, 1}, {10, 7, 2}, {10, 5, 1}, {kMaxPageLines, kMaxPageLines - 2, 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.goodLines) + " good, " + std::to_string(c.lostLines) + " lost, limit " +
                     std::to_string(c.maxLines));
        LineBitWriter out;
        out.Put(kEol);
        auto whiteLine = [&out] {
            out.Put(MakeupCode(MhColor::White, kFaxLineWidth));
            out.Put(TerminatingCode(MhColor::White, 0));
        };
        for (unsigned i = 0; i < c.goodLines; ++i) {
            whiteLine();
            out.Put(kEol);
        }
        for (unsigned i = 0; i < c.lostLines; ++i) out.Put(kEol);
        whiteLine();
        out.Put(MhCode{1, 1});  // a code past the line's end: the line is bad
        out.Put(kEol);
        for (unsigned i = 0; i < 4; ++i) {
            whiteLine();
            out.Put(kEol);
        }
        const std::vector<uint8_t> data = out.Take();
        DecodeSettings settings;
        settings.maxLines = c.maxLines;
        PageImage page;
        DecodeStats stats;
        ASSERT_TRUE(DecodePage(data.data(), data.size(), settings, page, stats));
        const unsigned expected = std::min(c.maxLines, c.goodLines + c.lostLines + 1 + 4);
        EXPECT_EQ(page.height, expected);
        EXPECT_EQ(stats.lines, page.height);
        EXPECT_EQ(page.bits.size(), page.Stride() * page.height);
        EXPECT_EQ(stats.badLines, std::min(c.maxLines, c.goodLines + c.lostLines + 1) - c.goodLines);
    }
}

TEST(MhDecoder, WidthsOutsideTheRangeAreRefused) {
    const std::vector<uint8_t> data = EncodePageMh(DrawPage(kFaxLineWidth, 2, true, White), 0);
    for (unsigned width : {0u, 100000u}) {
        MhDecodeStats stats;
        PageImage page;
        EXPECT_FALSE(DecodePageMh(data.data(), data.size(), width, true, page, stats)) << width;
    }
}

TEST(PageImage, StandardResolutionKeepsEveryOtherLine) {
    const PageImage fine = DrawPage(kFaxLineWidth, 7, true, [](unsigned x, unsigned y) { return x < y * 10; });
    const PageImage standard = ToStandardResolution(fine);
    EXPECT_FALSE(standard.fine);
    ASSERT_EQ(standard.height, 4u);
    EXPECT_TRUE(standard.bits ==
                DrawPage(kFaxLineWidth, 4, false, [](unsigned x, unsigned y) { return x < y * 20; }).bits);
    EXPECT_TRUE(ToStandardResolution(standard).bits == standard.bits);
}
