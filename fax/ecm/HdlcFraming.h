// HDLC framing done by the DTE, for a modem that carries page data only as a bit stream
// (+FTM/+FRM): flags 0x7E, a zero inserted after five ones inside a frame, the CRC-16 FCS,
// seven ones an abort. Bits go in the line's order: the first transmitted bit of each
// octet is its least significant one, as the modem sends and delivers data octets.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace Fax::Ecm {

class HdlcEncoder {
public:
    void Flags(unsigned count);
    // The frame's octets and FCS, zeros inserted, then a closing flag (which may open the next).
    void Frame(const uint8_t* octets, size_t size);
    // The stream so far; a last partial octet is filled with ones (the line's idle state).
    std::vector<uint8_t> Finish();

private:
    void Bit(unsigned bit);
    void Octet(uint8_t octet, bool stuffed);

    std::vector<uint8_t> m_out;
    unsigned m_accumulator = 0;
    unsigned m_bits = 0;
    unsigned m_ones = 0;
};

// Finds frames in a bit stream fed in pieces of any size; keeps those whose FCS holds.
class HdlcDecoder {
public:
    // Frames longer than maxOctets (FCS included) are dropped as noise, so memory stays bounded.
    explicit HdlcDecoder(size_t maxOctets) : m_maxOctets(maxOctets) {}

    // Appends each good frame completed by this piece (without its FCS) to frames.
    void Feed(const uint8_t* data, size_t size, std::vector<std::vector<uint8_t>>& frames);
    // Frames that ended on a flag with a whole number of octets but a wrong FCS.
    unsigned BadFrames() const { return m_badFrames; }

private:
    void OnFlag(std::vector<std::vector<uint8_t>>& frames);
    void DataBit(unsigned bit);

    size_t m_maxOctets;
    std::vector<uint8_t> m_octets;
    unsigned m_accumulator = 0;
    unsigned m_bits = 0;         // bits of the frame so far (beyond the whole octets in m_octets)
    unsigned m_ones = 0;         // ones in a row, not yet taken as data
    bool m_inFrame = false;      // after a flag, before an abort or an overlong frame
    bool m_pendingZero = false;  // the last data bit was a zero that may open a flag
    unsigned m_badFrames = 0;
};

}  // namespace Fax::Ecm
