// The T.38 modem's far end as a SIP call: the modem's dial, RING, answer and hang-up turned
// into the user agent's requests, with the waiting in between done here (datagrams and
// timers fed to the agent until the call is up, refused, or over).
#pragma once
#include "../t38/CallControl.h"
#include "SipUserAgent.h"

namespace Devices {
namespace Sip {

// How long ATH waits for the far end's answer to BYE or CANCEL before it lets go.
const unsigned long kHangUpWaitMs = 2000;

class SipCallControl : public CallControl {
public:
    SipCallControl(SipSystem& system, const SipAccount& account);

    // Resolves the server and registers when asked; false (every dial then ERROR) when the
    // server is not an address.
    bool Start();

    CallResult Dial(const char* number, T38Endpoint& media) override;
    bool PollIncoming() override;
    CallResult Answer(T38Endpoint& media) override;
    void HangUp() override;
    bool Ended() override;
    bool Moved(T38Address& remote) override;

    const SipUserAgent& Agent() const { return m_agent; }

private:
    // Feeds datagrams and timers to the agent until its phase leaves waitWhile (or, with
    // waitWhile Idle, until nothing more is waiting), at most limitMs.
    void Pump(CallPhase waitWhile, CallPhase orWhile, unsigned long limitMs);
    void TakeWaiting();
    bool Feed(unsigned long waitMs);

    SipSystem& m_system;
    SipUserAgent m_agent;
    unsigned long m_ringMs;
    bool m_started = false;
    unsigned char m_datagram[kMaxSipMessage + 1] = {};
};

}  // namespace Sip
}  // namespace Devices
