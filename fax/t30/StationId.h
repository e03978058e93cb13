// Station identities (CSI, TSI, CIG): 20 characters, padded with spaces, sent last
// character first.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace Fax::T30 {

constexpr size_t kStationIdLength = 20;

// True when id fits (at most 20 printable ASCII characters); else false with the reason.
bool IsValidStationId(const std::string& id, std::string& reason);
// The 20 octets of the frame's information field for id (cut to 20 characters).
std::vector<uint8_t> EncodeStationId(const std::string& id);
// The identity in reading order, without the padding; characters outside printable
// ASCII shown as '?'.
std::string DecodeStationId(const uint8_t* fif, size_t size);

}  // namespace Fax::T30
