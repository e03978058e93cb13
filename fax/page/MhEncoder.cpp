// Pages into MH codes for the line.
#include "fax/page/LineBits.h"
#include "fax/page/MhCodeTables.h"
#include "fax/page/MhCoder.h"

namespace Fax {
namespace {

void PutRun(LineBitWriter& out, MhColor color, unsigned run) {
    for (; run > kMaxMakeupRun; run -= kMaxMakeupRun) {
        out.Put(MakeupCode(color, kMaxMakeupRun));
    }
    if (run > kMaxTerminatingRun) {
        out.Put(MakeupCode(color, run - run % kMakeupStep));
    }
    out.Put(TerminatingCode(color, run % kMakeupStep));
}

unsigned RunLength(const PageImage& page, unsigned row, unsigned x, bool black) {
    unsigned end = x;
    while (end < page.width && IsBlack(page, end, row) == black) {
        ++end;
    }
    return end - x;
}

// A line always starts with a white run, of length zero when it starts black.
void PutRow(LineBitWriter& out, const PageImage& page, unsigned row) {
    bool black = false;
    unsigned x = 0;
    do {
        const unsigned run = RunLength(page, row, x, black);
        PutRun(out, black ? MhColor::Black : MhColor::White, run);
        x += run;
        black = !black;
    } while (x < page.width);
}

}  // namespace

std::vector<uint8_t> EncodePageMh(const PageImage& page, unsigned minBitsPerLine) {
    LineBitWriter out;
    out.Put(kEol);
    for (unsigned row = 0; row < page.height; ++row) {
        const size_t start = out.BitCount();
        PutRow(out, page, row);
        const size_t used = out.BitCount() - start;
        if (used < minBitsPerLine) {
            out.PutZeros(minBitsPerLine - used);
        }
        // The last line's EOL is the first of RTC.
        if (row + 1 < page.height) {
            out.Put(kEol);
        }
    }
    for (unsigned i = 0; i < kRtcEols; ++i) {
        out.Put(kEol);
    }
    return out.Take();
}

}  // namespace Fax
