#include "Md5.h"

namespace Devices {
namespace Sip {

namespace {

// RFC 1321 3.4: the per-round shift amounts and the sine-derived constants T[1..64].
const unsigned int kShifts[64] = {7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22,
                                  5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20,
                                  4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23,
                                  6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21};
const unsigned int kSines[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};

unsigned int RotateLeft(unsigned int value, unsigned int count) { return (value << count) | (value >> (32 - count)); }

}  // namespace

Md5::Md5() { Reset(); }

void Md5::Reset() {
    m_state[0] = 0x67452301;
    m_state[1] = 0xefcdab89;
    m_state[2] = 0x98badcfe;
    m_state[3] = 0x10325476;
    m_bits = 0;
    m_blockUsed = 0;
}

void Md5::Update(const void* data, unsigned long length) {
    const unsigned char* bytes = static_cast<const unsigned char*>(data);
    m_bits += static_cast<unsigned long long>(length) * 8;
    for (unsigned long i = 0; i < length; ++i) {
        m_block[m_blockUsed++] = bytes[i];
        if (m_blockUsed == sizeof m_block) {
            Transform(m_block);
            m_blockUsed = 0;
        }
    }
}

void Md5::Finish(unsigned char digest[kMd5Size]) {
    // RFC 1321 3.1-3.2: a one bit, zeros to 56 octets of a block, the length in bits.
    const unsigned long long bits = m_bits;
    const unsigned char one = 0x80, zero = 0;
    Update(&one, 1);
    while (m_blockUsed != 56) Update(&zero, 1);
    unsigned char length[8];
    for (unsigned int i = 0; i < 8; ++i) length[i] = static_cast<unsigned char>(bits >> (8 * i));
    Update(length, sizeof length);
    for (unsigned int i = 0; i < 16; ++i) digest[i] = static_cast<unsigned char>(m_state[i / 4] >> (8 * (i % 4)));
    Reset();
}

void Md5::Transform(const unsigned char block[64]) {
    unsigned int words[16];
    for (unsigned int i = 0; i < 16; ++i) {
        words[i] = static_cast<unsigned int>(block[4 * i]) | static_cast<unsigned int>(block[4 * i + 1]) << 8 |
                   static_cast<unsigned int>(block[4 * i + 2]) << 16 |
                   static_cast<unsigned int>(block[4 * i + 3]) << 24;
    }
    unsigned int a = m_state[0], b = m_state[1], c = m_state[2], d = m_state[3];
    for (unsigned int i = 0; i < 64; ++i) {
        unsigned int mixed, word;
        if (i < 16) {
            mixed = (b & c) | (~b & d);
            word = i;
        } else if (i < 32) {
            mixed = (d & b) | (~d & c);
            word = (5 * i + 1) % 16;
        } else if (i < 48) {
            mixed = b ^ c ^ d;
            word = (3 * i + 5) % 16;
        } else {
            mixed = c ^ (b | ~d);
            word = (7 * i) % 16;
        }
        const unsigned int next = d;
        d = c;
        c = b;
        b = b + RotateLeft(a + mixed + kSines[i] + words[word], kShifts[i]);
        a = next;
    }
    m_state[0] += a;
    m_state[1] += b;
    m_state[2] += c;
    m_state[3] += d;
}

}  // namespace Sip
}  // namespace Devices
