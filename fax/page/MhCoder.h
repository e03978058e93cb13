// MH, the coding every fax machine has: the shorthand of PageCoder.h for it.
#pragma once
#include "fax/page/PageCoder.h"

namespace Fax {

using MhDecodeStats = DecodeStats;

inline std::vector<uint8_t> EncodePageMh(const PageImage& page, unsigned minBitsPerLine) {
    EncodeSettings settings;
    settings.minBitsPerLine = minBitsPerLine;
    return EncodePage(page, settings);
}

inline bool DecodePageMh(const uint8_t* data, size_t size, unsigned width, bool fine, PageImage& page,
                         DecodeStats& stats) {
    DecodeSettings settings;
    settings.width = width;
    settings.fine = fine;
    return DecodePage(data, size, settings, page, stats);
}

}  // namespace Fax
