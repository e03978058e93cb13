// What show-capture says of a page's data: its coded lines counted in MH and MR alike (MR's tag
// bits are no data), none claimed for MMR, which has no EOL between lines.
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

}  // namespace
