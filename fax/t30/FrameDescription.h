// T.30 frames in words, for progress output, logs and session decoders:
// "DCS (final, X=1): 14400 bit/s V.17, fine, width 1728, length unlimited, scan 0 ms".
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "fax/t30/Frame.h"

namespace Fax::T30 {

// The frame's name, then its fields; frames that are not T.30 frames are said to be so,
// with their octets in hex.
std::string DescribeFrame(const Frame& frame);
// The same for raw octets; a trailing valid FCS is recognised and named.
std::string DescribeFrameBytes(const uint8_t* data, size_t size);
// Octets as "ff 13 83 ...".
std::string HexBytes(const uint8_t* data, size_t size);

}  // namespace Fax::T30
