#include "fax/page/ErrorDiffusion.h"

#include <algorithm>
#include <vector>

namespace Fax {

namespace {

constexpr float kAhead = 7.0f / 16, kBehindBelow = 3.0f / 16, kBelow = 5.0f / 16, kAheadBelow = 1.0f / 16;
constexpr float kThreshold = (kBlackLevel + kWhiteLevel) / 2.0f;

void SetBlack(PageImage& page, unsigned x, unsigned y) {
    page.bits[y * page.Stride() + x / 8] |= static_cast<uint8_t>(0x80u >> (x % 8));
}

}  // namespace

PageImage DiffuseToBilevel(const GreyImage& grey, bool fine) {
    PageImage page;
    page.width = grey.width;
    page.height = grey.height;
    page.fine = fine;
    page.bits.assign(page.Stride() * page.height, 0);
    // The errors carried to this row and the next, one column of margin on either side.
    std::vector<float> current(grey.width + 2, 0.0f);
    std::vector<float> next(grey.width + 2, 0.0f);
    for (unsigned y = 0; y < grey.height; ++y) {
        const bool rightward = y % 2 == 0;
        const int step = rightward ? 1 : -1;
        const uint8_t* row = grey.Row(y);
        for (unsigned i = 0; i < grey.width; ++i) {
            const unsigned x = rightward ? i : grey.width - 1 - i;
            const size_t at = x + 1;
            const float wanted = row[x] + current[at];
            const bool black = wanted < kThreshold;
            if (black) SetBlack(page, x, y);
            const float error = wanted - (black ? kBlackLevel : kWhiteLevel);
            current[at + step] += error * kAhead;
            next[at - step] += error * kBehindBelow;
            next[at] += error * kBelow;
            next[at + step] += error * kAheadBelow;
        }
        current.swap(next);
        std::fill(next.begin(), next.end(), 0.0f);
    }
    return page;
}

}  // namespace Fax
