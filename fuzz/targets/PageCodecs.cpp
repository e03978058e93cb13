// Page data as a remote machine sends it: MH, MR or MMR (chosen by the first byte) decoded as
// a received page is. Oracles: the decoded page is bounded (fax width, page-length limit);
// coded again in the same coding and decoded, it is the same page, with no bad line and its
// end (RTC or EOFB) seen.
#include <vector>

#include "fax/page/PageCoder.h"
#include "fuzz/targets/FuzzCheck.h"

using namespace Fax;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const PageCoding codings[] = {PageCoding::Mh, PageCoding::Mr, PageCoding::Mmr};
    DecodeSettings settings;
    settings.fine = size > 0 && (data[0] & 1) != 0;
    settings.coding = codings[size > 0 ? (data[0] >> 1) % 3 : 0];
    PageImage page;
    DecodeStats stats;
    if (!DecodePage(data, size, settings, page, stats)) return 0;
    FUZZ_CHECK(page.width == kFaxLineWidth && page.fine == settings.fine,
               "the page has the width and resolution asked for");
    FUZZ_CHECK(page.height == stats.lines && page.height <= kMaxPageLines, "the page is within the length limit");
    FUZZ_CHECK(stats.badLines <= stats.lines + 1, "bad lines are lines (MMR: the one that ended the page)");
    FUZZ_CHECK(page.bits.size() == page.Stride() * page.height, "the page's rows fill its bits");
    // A scan line time's worth of fill, as a slow receiver asks for, from the input.
    EncodeSettings encode;
    encode.coding = settings.coding;
    encode.minBitsPerLine = size > 1 ? data[1] * 8u : 0;
    const std::vector<uint8_t> coded = EncodePage(page, encode);
    PageImage again;
    DecodeStats againStats;
    FUZZ_CHECK(DecodePage(coded.data(), coded.size(), settings, again, againStats), "coded again, it decodes");
    FUZZ_CHECK(again.bits == page.bits && again.height == page.height,
               "decoded, coded and decoded again is the same page");
    FUZZ_CHECK(againStats.badLines == 0 && againStats.sawEnd,
               "a page coded here has no bad line and ends in RTC or EOFB");
    return 0;
}
