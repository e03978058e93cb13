// T.4 one-dimensional coding (MH) of whole pages, bytes as sent on the line: the first
// transmitted bit of each byte is its least significant bit.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fax/page/PageImage.h"

namespace Fax {

// EOL first, then each line's codes with fill bits before its EOL so that a line's codes and
// fill take at least minBitsPerLine bits, and RTC (six EOLs) at the end.
std::vector<uint8_t> EncodePageMh(const PageImage& page, unsigned minBitsPerLine);

struct MhDecodeStats {
    unsigned lines = 0;     // lines in the decoded page, bad ones included
    unsigned badLines = 0;  // lines that did not decode and were replaced by the line before
    bool sawRtc = false;
};

// Decodes from the first EOL up to RTC or the end of the data. Fill bits are skipped; a bad
// line is counted, replaced by the line before it (white at the top) and decoding resumes at
// the next EOL. Reads nothing beyond data[size). False when no line was found at all or the
// width is out of range.
bool DecodePageMh(const uint8_t* data, size_t size, unsigned width, bool fine, PageImage& page,
                  MhDecodeStats& stats);

}  // namespace Fax
