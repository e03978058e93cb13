#include "fax/t30/StationId.h"

#include <algorithm>

namespace Fax::T30 {

namespace {

bool IsPrintableAscii(unsigned char c) { return c >= 0x20 && c < 0x7F; }

}  // namespace

bool IsValidStationId(const std::string& id, std::string& reason) {
    if (id.size() > kStationIdLength) {
        reason = "longer than 20 characters";
        return false;
    }
    if (!std::all_of(id.begin(), id.end(), [](char c) { return IsPrintableAscii(static_cast<unsigned char>(c)); })) {
        reason = "only printable ASCII characters are allowed";
        return false;
    }
    return true;
}

std::vector<uint8_t> EncodeStationId(const std::string& id) {
    std::vector<uint8_t> fif(kStationIdLength, ' ');
    size_t n = std::min(id.size(), kStationIdLength);
    for (size_t i = 0; i < n; ++i) fif[kStationIdLength - 1 - i] = static_cast<uint8_t>(id[i]);
    return fif;
}

std::string DecodeStationId(const uint8_t* fif, size_t size) {
    std::string id;
    for (size_t i = size; i-- > 0;) id += IsPrintableAscii(fif[i]) ? static_cast<char>(fif[i]) : '?';
    size_t first = id.find_first_not_of(' ');
    if (first == std::string::npos) return std::string();
    size_t last = id.find_last_not_of(' ');
    return id.substr(first, last - first + 1);
}

}  // namespace Fax::T30
