#include "PerBits.h"

namespace Devices {

namespace {
const unsigned long kOneOctetLengthLimit = 128;
const unsigned char kTwoOctetLengthMark = 0x80;
const unsigned char kFragmentMark = 0xC0;
}  // namespace

void PerWriter::Bits(unsigned long value, unsigned count) {
    for (unsigned i = count; i-- > 0 && !m_failed;) {
        const unsigned long octet = m_bit / 8;
        if (octet >= m_capacity) {
            m_failed = true;
            return;
        }
        const unsigned char mask = static_cast<unsigned char>(0x80u >> (m_bit % 8));
        if (m_bit % 8 == 0) m_out[octet] = 0;
        if ((value >> i) & 1u) m_out[octet] = static_cast<unsigned char>(m_out[octet] | mask);
        ++m_bit;
    }
}

void PerWriter::Align() {
    if (m_bit % 8 != 0) Bits(0, 8 - m_bit % 8);
}

void PerWriter::Octets(const unsigned char* data, unsigned long length) {
    Align();
    if (m_failed) return;
    if (length > m_capacity - m_bit / 8) {
        m_failed = true;
        return;
    }
    for (unsigned long i = 0; i < length; ++i) m_out[m_bit / 8 + i] = data[i];
    m_bit += 8 * length;
}

void PerWriter::Length(unsigned long length) {
    Align();
    if (length < kOneOctetLengthLimit) {
        Bits(length, 8);
    } else if (length <= kMaxPerLength) {
        Bits(kTwoOctetLengthMark | (length >> 8), 8);
        Bits(length & 0xFFu, 8);
    } else {
        m_failed = true;
    }
}

unsigned long PerReader::Bits(unsigned count) {
    unsigned long value = 0;
    for (unsigned i = 0; i < count; ++i) {
        if (m_failed || m_bit / 8 >= m_length) {
            m_failed = true;
            return 0;
        }
        value = (value << 1) | ((m_bytes[m_bit / 8] >> (7 - m_bit % 8)) & 1u);
        ++m_bit;
    }
    return value;
}

void PerReader::Align() {
    if (m_bit % 8 != 0) m_bit += 8 - m_bit % 8;
}

const unsigned char* PerReader::Octets(unsigned long length) {
    Align();
    if (m_failed || m_bit / 8 > m_length || length > m_length - m_bit / 8) {
        m_failed = true;
        return nullptr;
    }
    const unsigned char* at = m_bytes + m_bit / 8;
    m_bit += 8 * length;
    return at;
}

unsigned long PerReader::Length() {
    Align();
    const unsigned long first = Bits(8);
    if ((first & kTwoOctetLengthMark) == 0) return first;
    if ((first & kFragmentMark) == kFragmentMark) {
        m_failed = true;
        return 0;
    }
    return ((first & 0x3Fu) << 8) | Bits(8);
}

}  // namespace Devices
