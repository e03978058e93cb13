// The coding chosen by size: text goes in MMR, a page of scattered dots (a scan's halftone: short
// runs everywhere, no line like the one above) in MH, and only what the remote allows is chosen.
#include <gtest/gtest.h>

#include "TestPages.h"
#include "fax/page/CodingSizes.h"

using namespace Fax;
using namespace FaxTests;

namespace {

size_t Bytes(const std::vector<PageImage>& pages, PageCoding coding) {
    EncodeSettings settings;
    settings.coding = coding;
    size_t total = 0;
    for (const PageImage& page : pages) total += EncodePage(page, settings).size();
    return total;
}

}  // namespace

TEST(CodingSizes, TheSmallestAllowedCodingIsChosen) {
    const std::vector<PageImage> text = {DrawPage(kFaxLineWidth, 200, true, TextLike),
                                         DrawPage(kFaxLineWidth, 50, true, White)};
    const std::vector<PageImage> grey = {DrawPage(kFaxLineWidth, 200, true, Noise)};
    ASSERT_LT(Bytes(grey, PageCoding::Mh), Bytes(grey, PageCoding::Mmr)) << "the dots are no halftone";
    ASSERT_LT(Bytes(text, PageCoding::Mmr), Bytes(text, PageCoding::Mh));
    const struct {
        const char* name;
        const std::vector<PageImage>& pages;
        bool mr, mmr;
        PageCoding expected;
    } cases[] = {
        {"text, all allowed", text, true, true, PageCoding::Mmr},
        {"text, MR at most", text, true, false, PageCoding::Mr},
        {"text, MH only", text, false, false, PageCoding::Mh},
        {"grey, all allowed", grey, true, true, PageCoding::Mh},
        {"grey, MR at most", grey, true, false,
         Bytes(grey, PageCoding::Mr) <= Bytes(grey, PageCoding::Mh) ? PageCoding::Mr : PageCoding::Mh},
    };
    for (const auto& c : cases) {
        const CodingSizes sizes = MeasureCodings(c.pages);
        EXPECT_EQ(sizes.Total(PageCoding::Mh), Bytes(c.pages, PageCoding::Mh)) << c.name;
        EXPECT_EQ(SmallestCoding(sizes, c.mr, c.mmr), c.expected) << c.name;
    }
    // Without MMR measured, MMR is never chosen.
    EXPECT_NE(SmallestCoding(MeasureCodings(text, false), true, true), PageCoding::Mmr);
}

TEST(CodingSizes, LineSecondsAreBitsOverTheRate) {
    EXPECT_DOUBLE_EQ(LineSeconds(14400 / 8 * 60, 14400), 60.0);
    EXPECT_DOUBLE_EQ(LineSeconds(1200, 9600), 1.0);
    EXPECT_DOUBLE_EQ(LineSeconds(1200, 0), 0.0);
}
