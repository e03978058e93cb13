// Page data as a remote machine sends it: MH decoded as a received page is. Oracles: the
// decoded page is bounded (fax width, page-length limit); coded again and decoded, it is
// the same page, with no bad line and RTC seen.
#include <vector>

#include "fax/page/MhCoder.h"
#include "fuzz/targets/FuzzCheck.h"

using namespace Fax;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const bool fine = size > 0 && (data[0] & 1) != 0;
    PageImage page;
    MhDecodeStats stats;
    if (!DecodePageMh(data, size, kFaxLineWidth, fine, page, stats)) return 0;
    FUZZ_CHECK(page.width == kFaxLineWidth && page.fine == fine, "the page has the width and resolution asked for");
    FUZZ_CHECK(page.height == stats.lines && page.height <= kMaxPageLines, "the page is within the length limit");
    FUZZ_CHECK(stats.badLines <= stats.lines, "bad lines are lines");
    FUZZ_CHECK(page.bits.size() == page.Stride() * page.height, "the page's rows fill its bits");
    // A scan line time's worth of fill, as a slow receiver asks for, from the input.
    const unsigned minBitsPerLine = size > 1 ? data[1] * 8u : 0;
    const std::vector<uint8_t> coded = EncodePageMh(page, minBitsPerLine);
    PageImage again;
    MhDecodeStats againStats;
    FUZZ_CHECK(DecodePageMh(coded.data(), coded.size(), kFaxLineWidth, fine, again, againStats), "coded again, it decodes");
    FUZZ_CHECK(again.bits == page.bits && again.height == page.height, "decoded, coded and decoded again is the same page");
    FUZZ_CHECK(againStats.badLines == 0 && againStats.sawRtc, "a page coded here has no bad line and ends in RTC");
    return 0;
}
