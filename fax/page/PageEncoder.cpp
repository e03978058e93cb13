// Pages into MH, MR or MMR codes.
#include "fax/page/ChangingElements.h"
#include "fax/page/LineBits.h"
#include "fax/page/MhCodeTables.h"
#include "fax/page/ModeCodes.h"
#include "fax/page/PageCoder.h"

namespace Fax {
namespace {

constexpr unsigned kStandardK = 2;
constexpr unsigned kFineK = 4;

MhColor ColorOf(bool black) { return black ? MhColor::Black : MhColor::White; }

// The terminating code goes out even for a remainder of zero, because the decoder ends a run only
// there. A run of 200 becomes make-up 192 and terminating 8.
void PutRun(LineBitWriter& out, MhColor color, unsigned run) {
    for (; run > kMaxMakeupRun; run -= kMaxMakeupRun) {
        out.Put(MakeupCode(color, kMaxMakeupRun));
    }
    if (run > kMaxTerminatingRun) {
        out.Put(MakeupCode(color, run - run % kMakeupStep));
    }
    out.Put(TerminatingCode(color, run % kMakeupStep));
}

// The runs between the changes; a line always starts with a white run, of length zero when it
// starts black, and ends with the run that reaches the width.
void PutOneDimensional(LineBitWriter& out, const ChangingElements& line) {
    unsigned x = 0;
    // Even indexes close white runs, odd ones black. Changes at 3 and 10 in a width of 20 give
    // white 3, black 7, white 10.
    for (size_t i = 0; i <= line.Count(); ++i) {
        const unsigned next = line.At(i);
        PutRun(out, ColorOf(i % 2 == 1), next - x);
        x = next;
        if (x >= line.Width()) {
            break;
        }
    }
}

// The coding line against the reference line above it: pass, vertical or horizontal mode at
// each step, a0 moving right until it reaches the width.
void PutTwoDimensional(LineBitWriter& out, const ChangingElements& line, const ChangingElements& reference) {
    const int width = static_cast<int>(line.Width());
    // Starts left of the first pixel, so that a change at pixel 0 still lies to the right of a0.
    int a0 = -1;
    bool black = false;
    size_t codingFrom = 0;
    size_t referenceFrom = 0;
    while (a0 < width) {
        const size_t a1Index = line.NextOpposite(codingFrom, a0, black);
        const size_t b1Index = reference.NextOpposite(referenceFrom, a0, black);
        // Step back one element, since a1 may lie left of b1. With reference changes 5, 10, 12, b1
        // = 12 and a1 = 9, the next b1 is 10, before the one just found.
        codingFrom = a1Index > 0 ? a1Index - 1 : 0;
        referenceFrom = b1Index > 0 ? b1Index - 1 : 0;
        const int a1 = static_cast<int>(line.At(a1Index));
        const int b1 = static_cast<int>(reference.At(b1Index));
        const int b2 = static_cast<int>(reference.At(b1Index + 1));
        // Strictly less: with b2 equal to a1 there is no pass. A pass leaves the colour as it was.
        if (b2 < a1) {
            out.Put(kPassCode);
            a0 = b2;
        } else if (a1 - b1 >= -kMaxVerticalOffset && a1 - b1 <= kMaxVerticalOffset) {
            out.Put(VerticalCode(a1 - b1));
            a0 = a1;
            black = !black;
        } else {
            // Two runs bring the colour back, so black stays unchanged. At the line's start, a1 =
            // 20, b1 = 30 and a2 = 25 give white 20, black 5, and a0 moves to 25.
            const int a2 = static_cast<int>(line.At(a1Index + 1));
            const int start = a0 < 0 ? 0 : a0;
            out.Put(kHorizontalCode);
            PutRun(out, ColorOf(black), static_cast<unsigned>(a1 - start));
            PutRun(out, ColorOf(!black), static_cast<unsigned>(a2 - a1));
            a0 = a2;
        }
    }
}

// The zeros run straight into the next EOL's own zeros, which the decoder accepts as one longer
// EOL. Only bits since lineStart count, not the EOL or tag before it.
void PutFill(LineBitWriter& out, size_t lineStart, unsigned minBits) {
    const size_t used = out.BitCount() - lineStart;
    if (used < minBits) {
        out.PutZeros(minBits - used);
    }
}

void PutEol(LineBitWriter& out, PageCoding coding, bool nextOneDimensional) {
    out.Put(kEol);
    if (coding == PageCoding::Mr) {
        out.Put(MhCode{static_cast<uint16_t>(nextOneDimensional ? 1 : 0), 1});
    }
}

}  // namespace

const char* CodingName(PageCoding coding) {
    switch (coding) {
        case PageCoding::Mr: return "MR";
        case PageCoding::Mmr: return "MMR";
        case PageCoding::Mh: break;
    }
    return "MH";
}

unsigned MrParameterK(bool fine) { return fine ? kFineK : kStandardK; }

std::vector<uint8_t> EncodePage(const PageImage& page, const EncodeSettings& settings) {
    LineBitWriter out;
    const PageCoding coding = settings.coding;
    const bool framed = coding != PageCoding::Mmr;
    // K of 1 keeps the remainder below valid for MH, where no tag is written.
    const unsigned k = coding == PageCoding::Mr ? MrParameterK(page.fine) : 1;
    ChangingElements reference(page.width);
    ChangingElements line(page.width);
    if (framed) {
        PutEol(out, coding, true);
    }
    for (unsigned row = 0; row < page.height; ++row) {
        line.FromRow(page.bits.data() + row * page.Stride());
        const size_t start = out.BitCount();
        if (coding == PageCoding::Mh || (coding == PageCoding::Mr && row % k == 0)) {
            PutOneDimensional(out, line);
        } else {
            PutTwoDimensional(out, line, reference);
        }
        // The decoder swaps its lines in the same way; both must use the same reference or
        // two-dimensional codes lose their meaning.
        std::swap(reference, line);
        if (!framed) {
            continue;
        }
        PutFill(out, start, settings.minBitsPerLine);
        // The last line's EOL is the first of RTC.
        if (row + 1 < page.height) {
            // This must agree with the test that picks the coding above: with K = 4, the tag after
            // row 3 is 1 because row 4 is one-dimensional.
            PutEol(out, coding, (row + 1) % k == 0);
        }
    }
    const unsigned ends = framed ? kRtcEols : kEofbEols;
    for (unsigned i = 0; i < ends; ++i) {
        PutEol(out, coding, true);
    }
    return out.Take();
}

}  // namespace Fax
