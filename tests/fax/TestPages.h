// Test pages drawn by rule, so that every case is reproducible and its content meaningful.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

#include "fax/page/PageImage.h"

namespace FaxTests {

using Painter = std::function<bool(unsigned x, unsigned y)>;

inline Fax::PageImage DrawPage(unsigned width, unsigned height, bool fine, const Painter& black) {
    Fax::PageImage page;
    page.width = width;
    page.height = height;
    page.fine = fine;
    page.bits.assign(page.Stride() * height, 0);
    for (unsigned y = 0; y < height; ++y) {
        for (unsigned x = 0; x < width; ++x) {
            if (black(x, y)) {
                page.bits[y * page.Stride() + x / 8] |= static_cast<uint8_t>(0x80u >> (x % 8));
            }
        }
    }
    return page;
}

// Black runs from the left edge whose lengths sit on every boundary of the code tables.
inline bool BoundaryRuns(unsigned x, unsigned y) {
    static const unsigned lengths[] = {0, 1, 2, 63, 64, 65, 127, 128, 129, 1663, 1664, 1665, 1726, 1727, 1728};
    return x < lengths[y % (sizeof lengths / sizeof lengths[0])];
}

// White runs of the same lengths after a black pixel: the other colour on the same boundaries.
inline bool WhiteBoundaryRuns(unsigned x, unsigned y) { return x == 0 || !BoundaryRuns(x - 1, y); }

// Reproducible noise with a bias towards black, like a scanned grey.
inline bool Noise(unsigned x, unsigned y) {
    uint32_t state = x * 2654435761u ^ (y + 1) * 40503u;
    state ^= state >> 13;
    state *= 0x5bd1e995u;
    state ^= state >> 15;
    return state % 3 == 0;
}

inline bool Checkerboard(unsigned x, unsigned y) { return (x + y) % 2 == 1; }
inline bool White(unsigned, unsigned) { return false; }
inline bool Black(unsigned, unsigned) { return true; }

}  // namespace FaxTests
