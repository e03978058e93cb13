#include "UdptlReceiver.h"

namespace Devices {

namespace {

// How far sequence lies ahead of expected, on the 16-bit circle (negative: behind).
int SequenceDistance(unsigned short sequence, unsigned short expected) {
    return static_cast<short>(static_cast<unsigned short>(sequence - expected));
}

}  // namespace

void UdptlReceiver::Take(const UdptlPacket& packet, IfpSink& sink) {
    ++m_counts.datagrams;
    int ahead = m_started ? SequenceDistance(packet.sequence, m_expected) : 0;
    if (ahead < 0) {
        ++m_counts.dropped;
        return;
    }
    if (ahead > static_cast<int>(kMaxUdptlGap)) {
        ++m_counts.restarts;
        ahead = 0;
    }
    m_started = true;
    const unsigned secondaries = packet.fec ? 0 : packet.recoveryCount;
    const unsigned missing = static_cast<unsigned>(ahead);
    const unsigned unrecoverable = missing > secondaries ? missing - secondaries : 0;
    if (unrecoverable > 0) {
        m_counts.lost += unrecoverable;
        sink.OnLost(static_cast<unsigned short>(packet.sequence - missing), unrecoverable);
    }
    // The oldest recoverable first: recovery[i] holds sequence - 1 - i.
    for (unsigned i = missing - unrecoverable; i-- > 0;) {
        const UdptlPiece& piece = packet.recovery[i];
        ++m_counts.recovered;
        sink.OnIfp(static_cast<unsigned short>(packet.sequence - 1 - i), piece.data, piece.length, true);
    }
    sink.OnIfp(packet.sequence, packet.primary.data, packet.primary.length, false);
    m_expected = static_cast<unsigned short>(packet.sequence + 1);
}

}  // namespace Devices
