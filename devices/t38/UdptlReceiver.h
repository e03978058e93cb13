// The receiving side of UDPTL's sequence numbers: every IFP packet once and in order,
// the primary of each datagram and, where datagrams were lost, what the secondary IFPs
// of a later one still hold (T.38 clause 9.1). A datagram older than the last one taken
// (late, or a repeat) is dropped; a jump far ahead is taken as the peer starting again.
#pragma once
#include "UdptlPacket.h"

namespace Devices {

class IfpSink {
public:
    // One IFP packet of the given sequence number; recovered when it came as a secondary.
    virtual void OnIfp(unsigned short sequence, const unsigned char* ifp, unsigned long length, bool recovered) = 0;
    // count packets before sequence are lost for good.
    virtual void OnLost(unsigned short sequence, unsigned long count) = 0;

protected:
    ~IfpSink() = default;
};

struct UdptlCounts {
    unsigned long datagrams = 0;
    unsigned long recovered = 0;  // IFPs taken from secondaries
    unsigned long lost = 0;       // IFPs that never came
    unsigned long dropped = 0;    // late or repeated datagrams
    unsigned long restarts = 0;   // jumps of the sequence
};

// A gap wider than this is the peer's sequence starting again, not lost datagrams.
const unsigned kMaxUdptlGap = 1024;

class UdptlReceiver {
public:
    void Take(const UdptlPacket& packet, IfpSink& sink);
    void Reset() { *this = UdptlReceiver(); }
    const UdptlCounts& Counts() const { return m_counts; }

private:
    bool m_started = false;
    unsigned short m_expected = 0;
    UdptlCounts m_counts;
};

}  // namespace Devices
