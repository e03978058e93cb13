// The code words of T.4 one-dimensional coding: terminating codes (runs 0-63), make-up codes
// (multiples of 64 up to 1728) per colour, the extended make-up codes both colours share
// (1792-2560), and EOL.
#pragma once
#include <cstdint>

namespace Fax {

struct MhCode {
    uint16_t bits;   // the code word, its first transmitted bit the most significant of length bits
    uint8_t length;  // bits in the code word
};

enum class MhColor { White, Black };

constexpr unsigned kMaxTerminatingRun = 63;
constexpr unsigned kMakeupStep = 64;
constexpr unsigned kMaxMakeupRun = 2560;
constexpr unsigned kMaxCodeLength = 13;
// EOL: eleven zeros and a one; any longer run of zeros before the one is fill.
constexpr MhCode kEol = {0x001, 12};
constexpr unsigned kEolZeros = 11;
constexpr unsigned kRtcEols = 6;
// EOFB, the end of an MMR page: two EOLs.
constexpr unsigned kEofbEols = 2;

// run: 0..kMaxTerminatingRun.
MhCode TerminatingCode(MhColor color, unsigned run);
// run: a multiple of kMakeupStep, kMakeupStep..kMaxMakeupRun.
MhCode MakeupCode(MhColor color, unsigned run);

// The run the code word of that length stands for in that colour, or -1 when it is none.
int RunOfCode(MhColor color, uint16_t bits, unsigned length);

}  // namespace Fax
