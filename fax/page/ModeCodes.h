// The code words of T.4 two-dimensional coding (MR, and T.6's MMR): pass, horizontal and the
// seven vertical modes; the extension prefix that opens modes this decoder does not read.
#pragma once
#include <cstdint>

#include "fax/page/MhCodeTables.h"

namespace Fax {

enum class CodingMode { Pass, Horizontal, Vertical, Extension };

// Vertical modes place a1 at most this far from b1.
constexpr int kMaxVerticalOffset = 3;
constexpr MhCode kPassCode = {0b0001, 4};
constexpr MhCode kHorizontalCode = {0b001, 3};
// The longest mode code word (VR3, VL3, the extension prefix).
constexpr unsigned kMaxModeCodeLength = 7;

// offset: a1 - b1, -kMaxVerticalOffset..kMaxVerticalOffset.
MhCode VerticalCode(int offset);

struct ModeOfCode {
    bool found = false;
    CodingMode mode = CodingMode::Pass;
    int offset = 0;  // a1 - b1 of a vertical mode
};

// The mode the code word of that length stands for, if any.
ModeOfCode ModeOf(uint16_t bits, unsigned length);

}  // namespace Fax
