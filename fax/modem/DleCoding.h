// DLE transparency of Class 1 data and HDLC frames: to the modem a DLE in the data goes
// twice and DLE ETX ends the block; from the modem DLE DLE is one DLE, DLE SUB two, and
// DLE ETX the end.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace Fax {

constexpr uint8_t kDle = 0x10;
constexpr uint8_t kEtx = 0x03;
constexpr uint8_t kSub = 0x1A;

// Appends data to out with every DLE doubled.
void AppendDleStuffed(std::vector<uint8_t>& out, const uint8_t* data, size_t size);
void AppendDleEtx(std::vector<uint8_t>& out);

// Undoes the modem's transparency as bytes arrive, across any split of the stream.
class DleDecoder {
public:
    // Takes bytes from data until the end of the block; the decoded ones go to out.
    // Returns how many input bytes it took (all of them unless the block ended).
    size_t Feed(const uint8_t* data, size_t size, std::vector<uint8_t>& out);
    bool Ended() const { return m_ended; }
    void Reset() { m_ended = m_afterDle = false; }

private:
    bool m_afterDle = false;
    bool m_ended = false;
};

}  // namespace Fax
