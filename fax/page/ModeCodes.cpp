/*
 * Maps vertical offsets to T.4 mode code words and received bits back to modes. The encoder
 * indexes the table directly; ModeOf reuses that lookup, so both directions share one table.
 * Callers of ModeOf add one bit at a time and ask again until found is set.
 */
#include "fax/page/ModeCodes.h"

namespace Fax {
namespace {

// V(L3) .. V(R3), as in the T.4 table, first transmitted bit on the left.
constexpr MhCode kVerticalCodes[2 * kMaxVerticalOffset + 1] = {
    {0b0000010, 7}, {0b000010, 6}, {0b010, 3}, {0b1, 1}, {0b011, 3}, {0b000011, 6}, {0b0000011, 7},
};
constexpr MhCode kExtensionPrefix = {0b0000001, 7};

// Length must match too: 011, 000011 and 0000011 all have the value 3.
bool Same(MhCode code, uint16_t bits, unsigned length) { return code.length == length && code.bits == bits; }

}  // namespace

// The offset is not checked, so it must lie within -3..3; offset 1 reads index 4, 011.
MhCode VerticalCode(int offset) { return kVerticalCodes[offset + kMaxVerticalOffset]; }

ModeOfCode ModeOf(uint16_t bits, unsigned length) {
    ModeOfCode result;
    result.found = true;
    if (Same(kPassCode, bits, length)) {
        result.mode = CodingMode::Pass;
    } else if (Same(kHorizontalCode, bits, length)) {
        result.mode = CodingMode::Horizontal;
    } else if (Same(kExtensionPrefix, bits, length)) {
        result.mode = CodingMode::Extension;
    } else {
        result.found = false;
        for (int offset = -kMaxVerticalOffset; offset <= kMaxVerticalOffset; ++offset) {
            if (Same(VerticalCode(offset), bits, length)) {
                result.found = true;
                result.mode = CodingMode::Vertical;
                result.offset = offset;
            }
        }
    }
    return result;
}

}  // namespace Fax
