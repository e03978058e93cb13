// The header line's typeface: a bitmap font of this project's own, 5 x 7 pixels a character
// (printable ASCII; small letters are drawn as capitals).
#pragma once
#include <cstdint>

namespace Fax {

constexpr unsigned kGlyphWidth = 5;
constexpr unsigned kGlyphHeight = 7;

// The rows of a character, top first; in each, bit 4 is the leftmost pixel. A character the
// font lacks (outside printable ASCII) is drawn as '?'.
const uint8_t* GlyphRows(char character);

}  // namespace Fax
