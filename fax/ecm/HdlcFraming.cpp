#include "fax/ecm/HdlcFraming.h"

#include "fax/t30/Fcs.h"

namespace Fax::Ecm {

namespace {

constexpr unsigned kFlagOnes = 6;  // 0 111111 0
constexpr unsigned kStuffAfterOnes = 5;
constexpr unsigned kAbortOnes = 7;
constexpr uint8_t kFlag = 0x7E;
constexpr size_t kFcsOctets = 2;
constexpr size_t kShortestFrame = 3 + kFcsOctets;  // address, control, FCF and the FCS

}  // namespace

void HdlcEncoder::Bit(unsigned bit) {
    m_accumulator |= (bit & 1u) << m_bits;
    if (++m_bits == 8) {
        m_out.push_back(static_cast<uint8_t>(m_accumulator));
        m_accumulator = 0;
        m_bits = 0;
    }
}

void HdlcEncoder::Octet(uint8_t octet, bool stuffed) {
    for (unsigned i = 0; i < 8; ++i) {
        const unsigned bit = (octet >> i) & 1u;
        Bit(bit);
        if (!stuffed) continue;
        m_ones = bit != 0 ? m_ones + 1 : 0;
        if (m_ones == kStuffAfterOnes) {
            Bit(0);
            m_ones = 0;
        }
    }
}

void HdlcEncoder::Flags(unsigned count) {
    for (unsigned i = 0; i < count; ++i) Octet(kFlag, false);
    m_ones = 0;
}

void HdlcEncoder::Frame(const uint8_t* octets, size_t size) {
    m_ones = 0;
    for (size_t i = 0; i < size; ++i) Octet(octets[i], true);
    const uint16_t fcs = T30::FrameCheckSequence(octets, size);
    Octet(static_cast<uint8_t>(fcs & 0xFF), true);
    Octet(static_cast<uint8_t>(fcs >> 8), true);
    Flags(1);
}

std::vector<uint8_t> HdlcEncoder::Finish() {
    while (m_bits != 0) Bit(1);
    std::vector<uint8_t> out;
    out.swap(m_out);
    return out;
}

void HdlcDecoder::DataBit(unsigned bit) {
    if (!m_inFrame) return;
    m_accumulator |= (bit & 1u) << m_bits;
    if (++m_bits < 8) return;
    m_octets.push_back(static_cast<uint8_t>(m_accumulator));
    m_accumulator = 0;
    m_bits = 0;
    if (m_octets.size() > m_maxOctets) {
        m_inFrame = false;  // noise, or a frame no sender makes: wait for the next flag
        m_octets.clear();
    }
}

void HdlcDecoder::OnFlag(std::vector<std::vector<uint8_t>>& frames) {
    // The zero that opened this flag was taken as the frame's last data bit: take it back.
    if (m_inFrame && m_pendingZero) {
        if (m_bits == 0 && !m_octets.empty()) {
            m_bits = 7;
            m_octets.pop_back();  // a whole octet plus that zero cannot end a frame anyway
            m_inFrame = false;
        } else if (m_bits > 0) {
            --m_bits;
        }
    }
    if (m_inFrame && m_bits == 0 && m_octets.size() >= kShortestFrame) {
        if (T30::EndsWithValidFcs(m_octets.data(), m_octets.size()))
            frames.emplace_back(m_octets.begin(), m_octets.end() - static_cast<std::ptrdiff_t>(kFcsOctets));
        else ++m_badFrames;
    }
    m_octets.clear();
    m_accumulator = 0;
    m_bits = 0;
    m_inFrame = true;
}

void HdlcDecoder::Feed(const uint8_t* data, size_t size, std::vector<std::vector<uint8_t>>& frames) {
    for (size_t i = 0; i < size; ++i) {
        for (unsigned b = 0; b < 8; ++b) {
            const unsigned bit = (data[i] >> b) & 1u;
            if (bit != 0) {
                if (++m_ones >= kAbortOnes) {
                    m_inFrame = false;  // an abort, or the idle line: no frame until a flag
                    m_octets.clear();
                    m_bits = 0;
                    m_accumulator = 0;
                }
                continue;
            }
            const unsigned ones = m_ones;
            m_ones = 0;
            if (ones >= kAbortOnes) {
                m_pendingZero = false;
                continue;
            }
            if (ones == kFlagOnes) {
                OnFlag(frames);
                m_pendingZero = false;
                continue;
            }
            for (unsigned k = 0; k < ones; ++k) DataBit(1);
            if (ones == kStuffAfterOnes) {
                m_pendingZero = false;  // an inserted zero: no data, and it opens no flag
                continue;
            }
            // This zero may be the first bit of a flag: OnFlag takes it back if so.
            DataBit(0);
            m_pendingZero = true;
        }
    }
}

}  // namespace Fax::Ecm
