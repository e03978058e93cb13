// The far end of t38:udp:HOST:PORT: no call set-up, the peer is always there. A dial
// connects at once; a call is waiting once the peer has sent a datagram, and is taken
// by ATA. Nothing ends it but a hang-up.
#pragma once
#include "../HeapObject.h"
#include "CallControl.h"

namespace Devices {

class FixedPeerCall : public CallControl, public HeapObject {
public:
    FixedPeerCall(const T38Address& peer, unsigned int version) : m_peer(peer), m_version(version) {}

    CallResult Dial(const char* number, T38Endpoint& media) override;
    bool PollIncoming() override { return m_heard; }
    CallResult Answer(T38Endpoint& media) override;
    void HangUp() override { m_heard = false; }
    bool Ended() override { return false; }

    // The stream heard a datagram from the peer.
    void Heard() { m_heard = true; }

private:
    T38Address m_peer;
    unsigned int m_version;
    bool m_heard = false;
};

}  // namespace Devices
