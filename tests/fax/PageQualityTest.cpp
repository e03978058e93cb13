// The receiving side's page policy: which bad-line counts give MCF, RTP and RTN.
#include <gtest/gtest.h>

#include "fax/session/PageQuality.h"
#include "fax/t30/FrameControl.h"

namespace {

using Fax::JudgePage;
using Fax::MhDecodeStats;
using Fax::PageQualityPolicy;

MhDecodeStats Stats(unsigned lines, unsigned bad, unsigned run) {
    MhDecodeStats stats;
    stats.lines = lines;
    stats.badLines = bad;
    stats.longestBadRun = run;
    return stats;
}

TEST(PageQuality, BadLinesAndTheirLongestRunDecide) {
    struct Case {
        unsigned lines, bad, run, minGood, maxRun;
        uint8_t response;
    };
    const Case cases[] = {
        {600, 0, 0, 95, 5, Fax::T30::kMcf},  {600, 1, 1, 95, 5, Fax::T30::kRtp},
        {600, 30, 5, 95, 5, Fax::T30::kRtp},  // exactly 95 % good, a run of exactly 5
        {600, 31, 1, 95, 5, Fax::T30::kRtn},  // below 95 %
        {600, 6, 6, 95, 5, Fax::T30::kRtn},   // a run of 6
        {600, 6, 6, 95, 6, Fax::T30::kRtp},  {600, 300, 300, 0, 65535, Fax::T30::kRtp},
        {600, 1, 1, 100, 5, Fax::T30::kRtn}, {600, 0, 0, 100, 0, Fax::T30::kMcf},
        {1, 1, 1, 0, 65535, Fax::T30::kRtp},
    };
    for (const Case& c : cases) {
        PageQualityPolicy policy;
        policy.minGoodPercent = c.minGood;
        policy.maxBadRun = c.maxRun;
        EXPECT_EQ(JudgePage(true, Stats(c.lines, c.bad, c.run), policy).response, c.response)
            << c.lines << " lines, " << c.bad << " bad, run " << c.run << ", policy " << c.minGood << " % / "
            << c.maxRun;
    }
}

TEST(PageQuality, NoLineIsRefusedWhateverThePolicy) {
    PageQualityPolicy lenient;
    lenient.minGoodPercent = 0;
    lenient.maxBadRun = 65535;
    EXPECT_EQ(JudgePage(false, Stats(0, 0, 0), lenient).response, Fax::T30::kRtn);
    EXPECT_EQ(JudgePage(true, Stats(0, 0, 0), lenient).response, Fax::T30::kRtn);
}

// The share shown is rounded down: a refused page never shows the threshold it failed, a page
// with a bad line never shows 100.0 %.
TEST(PageQuality, TheShareShownNeverPassesTheThresholdItFailed) {
    struct Case {
        unsigned lines, bad;
        const char* share;
    };
    const Case cases[] = {{2000, 101, "(94.9 % good"}, {2000, 100, "(95.0 % good"}, {20000, 1, "(99.9 % good"},
                          {600, 0, "(100.0 % good"},   {3, 1, "(66.6 % good"},      {7, 7, "(0.0 % good"}};
    for (const Case& c : cases) {
        const std::string text = JudgePage(true, Stats(c.lines, c.bad, 1), PageQualityPolicy()).text;
        EXPECT_NE(text.find(c.share), std::string::npos) << text;
    }
    for (unsigned lines : {1u, 7u, 199u, 2000u, 20001u}) {
        for (unsigned bad = 0; bad <= lines; bad += 1 + lines / 300) {
            for (unsigned minGood : {0u, 50u, 95u, 99u, 100u}) {
                PageQualityPolicy policy;
                policy.minGoodPercent = minGood;
                policy.maxBadRun = lines;
                const std::string text = JudgePage(true, Stats(lines, bad, bad), policy).text;
                const double shown = std::stod(text.substr(text.find('(') + 1));
                const bool refused = text.find("refused") != std::string::npos;
                EXPECT_EQ(refused, shown < minGood) << text;
                if (bad > 0) {
                    EXPECT_LT(shown, 100.0) << text;
                }
            }
        }
    }
}

TEST(PageQuality, TheTextShowsTheCountsAndTheDecision) {
    const std::string text = JudgePage(true, Stats(600, 3, 2), PageQualityPolicy()).text;
    EXPECT_EQ(text, "600 lines, 3 bad (99.5 % good, longest bad run 2): kept, retrain asked (RTP)");
    EXPECT_NE(JudgePage(true, Stats(600, 40, 2), PageQualityPolicy()).text.find("below 95 % good lines"),
              std::string::npos);
}

}  // namespace
