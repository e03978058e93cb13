// UDPTL datagrams (T.38 Annex A, UDPTLPacket): a 16-bit sequence number, the primary IFP
// packet, and error recovery: either the IFP packets of the datagrams just before it again
// (secondary IFPs, most recent first) or forward error correction (parity over a span of
// earlier packets, which is parsed and whose entries are kept). Nothing here allocates;
// a decoded datagram points into the bytes it was decoded from.
#pragma once
#include "PerBits.h"

namespace Devices {

// The most secondary IFPs or FEC entries taken from one datagram; a datagram with more is
// refused.
const unsigned kMaxUdptlRecovery = 16;

struct UdptlPiece {
    const unsigned char* data = nullptr;
    unsigned long length = 0;
};

struct UdptlPacket {
    unsigned short sequence = 0;
    UdptlPiece primary;
    bool fec = false;                        // false: secondaries holds redundancy
    unsigned recoveryCount = 0;              // secondaries, or FEC entries
    UdptlPiece recovery[kMaxUdptlRecovery];  // redundancy: recovery[i] is the IFP of sequence - 1 - i
    unsigned long fecSpan = 0;               // FEC: how many packets each entry spans
};

// The datagram's octets into out; 0 when they do not fit capacity. With fec false the
// recovery pieces go as secondary IFPs (sequence - 1 first); this end never sends FEC.
unsigned long EncodeUdptl(const UdptlPacket& packet, unsigned char* out, unsigned long capacity);

// packet from exactly length octets; false when they are not one whole datagram.
bool DecodeUdptl(const unsigned char* bytes, unsigned long length, UdptlPacket& packet);

}  // namespace Devices
