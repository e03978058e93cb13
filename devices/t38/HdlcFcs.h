// The frame check sequence of T.30's HDLC frames (ITU-T V.42 / ISO 3309, 16 bits) and the
// bit order between the two sides of the modem: a Class 1 application writes each octet
// with its first transmitted bit as the least significant one, T.38 carries octets with the
// first transmitted bit as the most significant one.
#pragma once

namespace Devices {

const unsigned kFcsOctets = 2;

// The FCS over data, as the two octets that follow the frame on the line (low octet first).
void ComputeFcs(const unsigned char* data, unsigned long length, unsigned char fcs[kFcsOctets]);

unsigned char ReverseBits(unsigned char octet);

}  // namespace Devices
