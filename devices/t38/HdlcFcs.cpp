#include "HdlcFcs.h"

namespace Devices {

namespace {
const unsigned short kFcsStart = 0xFFFF;
const unsigned short kFcsPolynomial = 0x8408;  // x^16 + x^12 + x^5 + 1, bits reflected
}  // namespace

void ComputeFcs(const unsigned char* data, unsigned long length, unsigned char fcs[kFcsOctets]) {
    unsigned short crc = kFcsStart;
    for (unsigned long i = 0; i < length; ++i) {
        crc = static_cast<unsigned short>(crc ^ data[i]);
        for (int bit = 0; bit < 8; ++bit) {
            crc = static_cast<unsigned short>((crc & 1) ? (crc >> 1) ^ kFcsPolynomial : crc >> 1);
        }
    }
    crc = static_cast<unsigned short>(~crc);
    fcs[0] = static_cast<unsigned char>(crc & 0xFF);
    fcs[1] = static_cast<unsigned char>(crc >> 8);
}

unsigned char ReverseBits(unsigned char octet) {
    unsigned char reversed = 0;
    for (int bit = 0; bit < 8; ++bit) {
        reversed = static_cast<unsigned char>((reversed << 1) | ((octet >> bit) & 1));
    }
    return reversed;
}

}  // namespace Devices
