#include "UdptlPacket.h"

namespace Devices {

namespace {

const unsigned kSequenceBits = 16;
const unsigned kFecIntegerMaxOctets = 4;  // fec-npackets as the datagram carries it, at most this long

bool ReadPiece(PerReader& reader, UdptlPiece& piece) {
    piece.length = reader.Length();
    piece.data = reader.Octets(piece.length);
    return !reader.Failed();
}

bool ReadRecovery(PerReader& reader, UdptlPacket& packet) {
    const unsigned long count = reader.Length();
    if (reader.Failed() || count > kMaxUdptlRecovery) return false;
    for (unsigned i = 0; i < count; ++i) {
        if (!ReadPiece(reader, packet.recovery[i])) return false;
    }
    packet.recoveryCount = static_cast<unsigned>(count);
    return true;
}

bool ReadFecSpan(PerReader& reader, UdptlPacket& packet) {
    const unsigned long octets = reader.Length();
    if (reader.Failed() || octets == 0 || octets > kFecIntegerMaxOctets) return false;
    packet.fecSpan = 0;
    for (unsigned long i = 0; i < octets; ++i) packet.fecSpan = (packet.fecSpan << 8) | reader.Bits(8);
    return !reader.Failed();
}

}  // namespace

unsigned long EncodeUdptl(const UdptlPacket& packet, unsigned char* out, unsigned long capacity) {
    if (!out || packet.fec || packet.recoveryCount > kMaxUdptlRecovery) return 0;
    PerWriter writer(out, capacity);
    writer.Bits(packet.sequence, kSequenceBits);
    writer.Length(packet.primary.length);
    writer.Octets(packet.primary.data, packet.primary.length);
    writer.Bits(0, 1);  // error-recovery: secondary-ifp-packets
    writer.Length(packet.recoveryCount);
    for (unsigned i = 0; i < packet.recoveryCount; ++i) {
        writer.Length(packet.recovery[i].length);
        writer.Octets(packet.recovery[i].data, packet.recovery[i].length);
    }
    return writer.Failed() ? 0 : writer.Size();
}

bool DecodeUdptl(const unsigned char* bytes, unsigned long length, UdptlPacket& packet) {
    if (!bytes) return false;
    PerReader reader(bytes, length);
    packet.sequence = static_cast<unsigned short>(reader.Bits(kSequenceBits));
    packet.recoveryCount = 0;
    packet.fecSpan = 0;
    if (!ReadPiece(reader, packet.primary) || packet.primary.length == 0) return false;
    packet.fec = reader.Bits(1) != 0;
    if (reader.Failed()) return false;
    if (packet.fec && !ReadFecSpan(reader, packet)) return false;
    if (!ReadRecovery(reader, packet)) return false;
    return reader.AtEnd();
}

}  // namespace Devices
