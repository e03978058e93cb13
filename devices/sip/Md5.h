// MD5 (RFC 1321), the hash of SIP digest authentication (RFC 2617, RFC 7616 with MD5).
#pragma once

namespace Devices {
namespace Sip {

const unsigned long kMd5Size = 16;

class Md5 {
public:
    Md5();
    void Update(const void* data, unsigned long length);
    // The digest of everything updated; the hash starts again afterwards.
    void Finish(unsigned char digest[kMd5Size]);

private:
    void Reset();
    void Transform(const unsigned char block[64]);

    unsigned int m_state[4] = {};
    unsigned long long m_bits = 0;
    unsigned char m_block[64] = {};
    unsigned long m_blockUsed = 0;
};

}  // namespace Sip
}  // namespace Devices
