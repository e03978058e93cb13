// Bits in the order a fax line carries them: the first transmitted bit of each byte is its
// least significant bit.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fax/page/MhCodeTables.h"

namespace Fax {

class LineBitWriter {
public:
    void Put(MhCode code) {
        for (unsigned i = code.length; i > 0; --i) {
            PutBit((code.bits >> (i - 1)) & 1u);
        }
    }
    void PutZeros(size_t count) {
        for (size_t i = 0; i < count; ++i) {
            PutBit(0);
        }
    }
    size_t BitCount() const { return m_bitCount; }
    std::vector<uint8_t> Take() { return std::move(m_bytes); }

private:
    void PutBit(unsigned bit) {
        if (m_bitCount % 8 == 0) {
            m_bytes.push_back(0);
        }
        m_bytes.back() = static_cast<uint8_t>(m_bytes.back() | (bit << (m_bitCount % 8)));
        ++m_bitCount;
    }
    std::vector<uint8_t> m_bytes;
    size_t m_bitCount = 0;
};

class LineBitReader {
public:
    LineBitReader(const uint8_t* data, size_t size) : m_data(data), m_bitCount(data == nullptr ? 0 : size * 8) {}
    // False at the end of the data.
    bool Read(unsigned& bit) {
        if (m_position >= m_bitCount) {
            return false;
        }
        bit = (m_data[m_position / 8] >> (m_position % 8)) & 1u;
        ++m_position;
        return true;
    }
    // Moves to the start of the next byte, unless at one.
    void SkipToByte() { m_position = (m_position + 7) / 8 * 8; }

private:
    const uint8_t* m_data;
    size_t m_bitCount;
    size_t m_position = 0;
};

}  // namespace Fax
