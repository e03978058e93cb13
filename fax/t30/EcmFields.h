// The information fields of the error correction mode's frames (T.30 Annex A): the partial page a PPS or
// EOR names, the 256-bit map of frames a PPR asks for again, the rate a CTC continues at,
// the frame number in front of an FCD's page data.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fax/t30/SignallingRate.h"

namespace Fax::T30 {

// Frames in one partial page, at the most (its frame numbers are 0-255).
constexpr unsigned kFramesPerBlock = 256;

// PPS: the post-page command (kNullCommand inside a page; MPS, EOP, EOM with the X bit
// cleared), then the page and block counters (modulo 256) and the frame count less one.
struct PartialPage {
    uint8_t command = 0;
    unsigned page = 0;
    unsigned block = 0;
    unsigned frames = 1;  // 1-256
};

std::vector<uint8_t> BuildPpsFif(const PartialPage& partial, bool xBit);
// False when the field is shorter than four octets.
bool ParsePpsFif(const uint8_t* fif, size_t size, PartialPage& partial);
// "NULL", "MPS", "EOP", "EOM", ... for the first octet of a PPS or EOR.
std::string PostPageCommandName(uint8_t command);

// Which frames of a partial page: bit n (octet n/8, bit n%8 from the first transmitted) is frame n.
class FrameMap {
public:
    static constexpr size_t kOctets = kFramesPerBlock / 8;

    void Set(unsigned frame) {
        if (frame < kFramesPerBlock) m_bits[frame / 8] = static_cast<uint8_t>(m_bits[frame / 8] | (1u << (frame % 8)));
    }
    bool Has(unsigned frame) const { return frame < kFramesPerBlock && (m_bits[frame / 8] >> (frame % 8) & 1) != 0; }
    unsigned Count() const;
    bool Empty() const { return Count() == 0; }
    std::vector<uint8_t> Fif() const { return std::vector<uint8_t>(m_bits.begin(), m_bits.end()); }
    // False when the field is not the 32 octets of a map.
    static bool FromFif(const uint8_t* fif, size_t size, FrameMap& map);
    // "frames 0-3, 17 (5 of 256)"
    std::string Describe() const;

private:
    std::array<uint8_t, kOctets> m_bits{};
};

// CTC: go on at this rate (DCS bits 9-16).
std::vector<uint8_t> BuildCtcFif(const SignallingRate& rate);
bool ParseCtcFif(const uint8_t* fif, size_t size, SignallingRate& rate);

}  // namespace Fax::T30
