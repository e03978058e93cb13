// Bits in the order ASN.1's packed encoding rules write them: the most significant bit of
// each octet first, with octet alignment where aligned PER asks for it. Bounded by the
// caller's buffer; a read or write past it sets a failure that stays.
#pragma once

namespace Devices {

class PerWriter {
public:
    PerWriter(unsigned char* out, unsigned long capacity) : m_out(out), m_capacity(capacity) {}

    void Bits(unsigned long value, unsigned count);
    void Align();
    void Octets(const unsigned char* data, unsigned long length);
    // A length determinant for counts below 16384 (X.691 clause 10.9, unconstrained).
    void Length(unsigned long length);
    bool Failed() const { return m_failed; }
    // Whole octets written, the last one padded with zeros.
    unsigned long Size() const { return (m_bit + 7) / 8; }

private:
    unsigned char* m_out;
    unsigned long m_capacity;
    unsigned long m_bit = 0;
    bool m_failed = false;
};

class PerReader {
public:
    PerReader(const unsigned char* bytes, unsigned long length) : m_bytes(bytes), m_length(length) {}

    unsigned long Bits(unsigned count);
    void Align();
    // Points at length octets at the (aligned) position and steps over them; null on failure.
    const unsigned char* Octets(unsigned long length);
    // A length determinant; fragmented lengths (16384 and more) are a failure.
    unsigned long Length();
    bool Failed() const { return m_failed; }
    // True when every octet was read (the last one perhaps only in part).
    bool AtEnd() const { return (m_bit + 7) / 8 == m_length; }
    unsigned long OctetPosition() const { return (m_bit + 7) / 8; }

private:
    const unsigned char* m_bytes;
    unsigned long m_length;
    unsigned long m_bit = 0;
    bool m_failed = false;
};

// The largest length a one- or two-octet length determinant says.
const unsigned long kMaxPerLength = 16383;

}  // namespace Devices
