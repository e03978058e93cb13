#include "fax/page/PageImage.h"

#include <algorithm>

namespace Fax {

PageImage ToStandardResolution(const PageImage& fine) {
    if (!fine.fine) {
        return fine;
    }
    PageImage standard;
    standard.width = fine.width;
    standard.fine = false;
    standard.height = (fine.height + 1) / 2;
    const size_t stride = fine.Stride();
    standard.bits.resize(stride * standard.height);
    for (unsigned row = 0; row < standard.height; ++row) {
        const auto source = fine.bits.begin() + static_cast<std::ptrdiff_t>(2 * row * stride);
        std::copy(source, source + static_cast<std::ptrdiff_t>(stride),
                  standard.bits.begin() + static_cast<std::ptrdiff_t>(row * stride));
    }
    return standard;
}

void PadToFaxWidth(PageImage& page) {
    if (page.width >= kFaxLineWidth) {
        return;
    }
    PageImage padded;
    padded.width = kFaxLineWidth;
    padded.height = page.height;
    padded.fine = page.fine;
    const size_t oldStride = page.Stride();
    const size_t newStride = padded.Stride();
    padded.bits.assign(newStride * page.height, 0);
    // The last byte of an old row may carry stray bits past its width; they must stay white.
    const unsigned tailBits = page.width % 8;
    const uint8_t lastByteMask = tailBits == 0 ? 0xFF : static_cast<uint8_t>(0xFF << (8 - tailBits));
    for (unsigned row = 0; row < page.height; ++row) {
        const uint8_t* from = page.bits.data() + row * oldStride;
        uint8_t* to = padded.bits.data() + row * newStride;
        std::copy(from, from + oldStride, to);
        if (oldStride > 0) {
            to[oldStride - 1] &= lastByteMask;
        }
    }
    page = std::move(padded);
}

}  // namespace Fax
