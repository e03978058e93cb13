// The frame check sequence of the HDLC frames T.30 runs over (CRC-16 of ISO 3309 / V.42:
// reflected polynomial 0x8408, preset to ones, sent complemented, low octet first).
#pragma once
#include <cstddef>
#include <cstdint>

namespace Fax::T30 {

uint16_t FrameCheckSequence(const uint8_t* data, size_t size);
// True when the last two octets of data are the FCS of the octets before them.
bool EndsWithValidFcs(const uint8_t* data, size_t size);

}  // namespace Fax::T30
