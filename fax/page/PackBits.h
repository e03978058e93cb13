// PackBits (TIFF compression 32773): runs of repeated bytes and literal bytes.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace Fax {

// Unpacks until `out` holds `wanted` bytes or the data ends; false when the data ends first
// or a run reaches past `wanted`.
bool UnpackBits(const uint8_t* data, size_t size, size_t wanted, std::vector<uint8_t>& out);

}  // namespace Fax
