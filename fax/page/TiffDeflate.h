// TIFF's Deflate (compression 8, and 32946 as older writers name it): a zlib stream (RFC 1950,
// RFC 1951).
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace Fax {

// Inflates until out holds `wanted` bytes or the stream ends; false (out holding what inflated)
// when the stream is broken or ends before `wanted` bytes.
bool InflateZlib(const uint8_t* data, size_t size, size_t wanted, std::vector<uint8_t>& out);

}  // namespace Fax
