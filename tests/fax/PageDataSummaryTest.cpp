// What show-capture says of a page's data: its coded lines counted in MH and MR alike (MR's tag
// bits are no data), none claimed for MMR, which has no EOL between lines; the rate of bytes
// from the modem as the line brought them, and of bytes to it as the negotiated rate gives it.
#include <gtest/gtest.h>

#include <string>

#include "TestPages.h"
#include "fax/page/PageCoder.h"
#include "tools/capview/PageDataSummary.h"

namespace {

using CapView::PageDataSummary;

std::string Summary(Fax::PageCoding coding, PageDataSummary::Coding seen, unsigned height) {
    const Fax::PageImage page = FaxTests::DrawPage(Fax::kFaxLineWidth, height, true, FaxTests::Noise);
    Fax::EncodeSettings settings;
    settings.coding = coding;
    settings.minBitsPerLine = 300;
    PageDataSummary summary;
    summary.Start(0, seen);
    for (uint8_t byte : Fax::EncodePage(page, settings)) summary.Add(byte);
    return summary.Describe(true);
}

TEST(PageDataSummary, CountsTheLinesOfEachCoding) {
    EXPECT_NE(std::string::npos, Summary(Fax::PageCoding::Mh, PageDataSummary::Coding::Mh, 37).find(", 37 lines"));
    EXPECT_NE(std::string::npos, Summary(Fax::PageCoding::Mr, PageDataSummary::Coding::Mr, 37).find(", 37 lines"));
    const std::string mmr = Summary(Fax::PageCoding::Mmr, PageDataSummary::Coding::Mmr, 37);
    EXPECT_NE(std::string::npos, mmr.find(", MMR")) << mmr;
    EXPECT_EQ(std::string::npos, mmr.find("lines")) << mmr;
}

// A training check of 2700 bytes whose first byte comes startUs after CONNECT and the last
// spanUs later.
std::string TrainingCheck(bool toModem, uint64_t startUs, uint64_t spanUs) {
    const unsigned kBytes = 2700;
    PageDataSummary summary;
    summary.Start(0);
    for (unsigned i = 0; i < kBytes; ++i) {
        summary.Add(0);
        summary.Seen(startUs + spanUs * i / (kBytes - 1));
    }
    return summary.Describe(false, toModem, 14400);
}

TEST(PageDataSummary, TellsTheLineRateApartFromTheWritingTime) {
    struct Case {
        bool toModem;
        uint64_t startUs, spanUs;
        const char* said;
    };
    const Case kCases[] = {
        // From the modem, after a second of training: the rate from the first byte, not from CONNECT.
        {false, 1000000, 1500000,
         "2700 bytes in 1.500 s from the first byte to the end: 14400 bit/s (14400 negotiated)"},
        {false, 0, 3000000, "2700 bytes in 3.000 s from the first byte to the end: 7200 bit/s (14400 negotiated)"},
        // To the modem: written ahead of the line; its time on the line from the negotiated rate.
        {true, 0, 2501000,
         "2700 bytes written in 2.501 s (ahead of the line, after the modem's training): 1.500 s "
         "on the line at 14400 bit/s"},
    };
    for (const Case& c : kCases) EXPECT_EQ(TrainingCheck(c.toModem, c.startUs, c.spanUs), c.said);
}

}  // namespace
