// One fax page as a bitmap: the form every page takes between files, coders and the session.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fax/page/PageLimits.h"

namespace Fax {

struct PageImage {
    unsigned width = 0;
    unsigned height = 0;
    bool fine = true;           // 196 lines per inch, else 98
    std::vector<uint8_t> bits;  // rows of Stride() bytes, MSB leftmost, 1 = black (PBM P4 layout)
    size_t Stride() const { return (width + 7) / 8; }
};

// Drops every other line of a fine page; a standard page comes back unchanged.
PageImage ToStandardResolution(const PageImage& fine);

// Widens a page narrower than kFaxLineWidth with white on the right; wider pages stay as they are.
void PadToFaxWidth(PageImage& page);

// Whether the pixel at (x, y) is black; both must lie inside the page.
inline bool IsBlack(const PageImage& page, unsigned x, unsigned y) {
    return (page.bits[y * page.Stride() + x / 8] >> (7 - x % 8)) & 1u;
}

}  // namespace Fax
