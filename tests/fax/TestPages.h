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

// An edge that moves by `step` pixels a line: vertical modes up to 3, horizontal beyond.
inline Painter Slope(int step) {
    return [step](unsigned x, unsigned y) {
        const int edge = 800 + step * static_cast<int>(y % 16);
        return static_cast<int>(x) >= 300 && static_cast<int>(x) < edge;
    };
}

// Black marks on every other line that the next line lacks: pass mode, then marks that begin
// where the line above ends (b2 == a1, the edge of pass and vertical).
inline bool PassMarks(unsigned x, unsigned y) {
    const unsigned cell = x % 40;
    return y % 2 == 0 ? cell >= 10 && cell < 20 : cell >= 20 + y % 3 && cell < 30;
}

// Lines starting and ending black, with short runs at both edges.
inline bool EdgeRuns(unsigned x, unsigned y) {
    return x < 1 + y % 5 || x + 1 + y % 7 > Fax::kFaxLineWidth || x % 97 == y % 97;
}

// Something like text: strokes a few pixels wide, in rows, with white between.
inline bool TextLike(unsigned x, unsigned y) {
    const unsigned row = y % 40;
    if (row >= 28) return false;
    const unsigned letter = x % 24;
    return letter < 3 || (row % 9 < 2 && letter < 16) || ((x / 24 + y / 40) % 5 == 0 && letter > 12 && letter < 15);
}

struct PatternCase {
    const char* name;
    Painter painter;
};

// The pages every coder round-trips: run lengths on the code tables' boundaries, and edges
// that take each two-dimensional mode (MH codes them as plain runs).
inline const PatternCase kPatterns[] = {
    {"white", White},
    {"black", Black},
    {"checkerboard", Checkerboard},
    {"black_runs_on_boundaries", BoundaryRuns},
    {"white_runs_on_boundaries", WhiteBoundaryRuns},
    {"noise", Noise},
    {"slope_0", Slope(0)},
    {"slope_minus_3", Slope(-3)},
    {"slope_plus_3", Slope(3)},
    {"slope_minus_4", Slope(-4)},
    {"slope_plus_4", Slope(4)},
    {"pass_marks", PassMarks},
    {"edge_runs", EdgeRuns},
    {"text_like", TextLike},
};

}  // namespace FaxTests
