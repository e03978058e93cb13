// TIFF's LZW (compression 5, TIFF 6.0 section 13): codes of 9 to 12 bits, most significant bit
// first, ClearCode 256, EndOfInformation 257, the code width growing one code early.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace Fax {

// Decodes until out holds `wanted` bytes, EndOfInformation or the end of the data; false (out
// holding what decoded) when the data breaks the coding or ends before `wanted` bytes.
bool DecodeLzw(const uint8_t* data, size_t size, size_t wanted, std::vector<uint8_t>& out);

}  // namespace Fax
