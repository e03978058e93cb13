// A ring of bytes of a fixed capacity, inside its owner (no allocation): what one side of
// the modem has made and the other has not taken yet.
#pragma once

namespace Devices {

template <unsigned long Capacity>
class ByteRing {
public:
    unsigned long Size() const { return m_size; }
    unsigned long Free() const { return Capacity - m_size; }
    bool Empty() const { return m_size == 0; }
    void Clear() { m_head = m_size = 0; }

    // All of data, or nothing when it does not fit.
    bool Push(const unsigned char* data, unsigned long length) {
        if (length > Free()) return false;
        for (unsigned long i = 0; i < length; ++i) m_bytes[(m_head + m_size + i) % Capacity] = data[i];
        m_size += length;
        return true;
    }
    bool Push(unsigned char byte) { return Push(&byte, 1); }

    // The byte at offset from the oldest (offset < Size()).
    unsigned char At(unsigned long offset) const { return m_bytes[(m_head + offset) % Capacity]; }

    // Up to capacity of the oldest bytes into out, taken; how many.
    unsigned long Pop(unsigned char* out, unsigned long capacity) {
        const unsigned long count = capacity < m_size ? capacity : m_size;
        for (unsigned long i = 0; i < count; ++i) out[i] = At(i);
        Drop(count);
        return count;
    }
    void Drop(unsigned long count) {
        if (count > m_size) count = m_size;
        m_head = (m_head + count) % Capacity;
        m_size -= count;
    }

private:
    unsigned char m_bytes[Capacity] = {};
    unsigned long m_head = 0;
    unsigned long m_size = 0;
};

}  // namespace Devices
