// One message sent over UDP and sent again until its answer comes (RFC 3261 17.1.1.2 timer
// A and B for INVITE, 17.1.2.2 timers E and F for other requests, 13.3.1.4 for a 2xx
// response): first after T1, the interval doubling (capped at T2 where the rule says so),
// given up 64*T1 after the first sending.
#pragma once
#include "../t38/CallControl.h"
#include "SipMessage.h"
#include "SipSystem.h"

namespace Devices {
namespace Sip {

const unsigned long kT1Ms = 500;
const unsigned long kT2Ms = 4000;
const unsigned long kTransactionTimeoutMs = 64 * kT1Ms;

// True when clock time a is at or after b (the clock may wrap).
inline bool Reached(unsigned long now, unsigned long at) { return static_cast<long>(now - at) >= 0; }

class SipRetransmission {
public:
    enum class Pace { Doubling, CappedAtT2 };
    enum class Tick { Nothing, Resent, GaveUp };

    // Sends message to to now and keeps it for sending again; false (nothing kept) when
    // the message does not fit or the system refuses it.
    bool Start(SipSystem& system, Text message, const T38Address& to, Pace pace);
    // Sends message once and keeps it for SendAgain only (an ACK, a final response).
    bool SendOnce(SipSystem& system, Text message, const T38Address& to);
    // Sends the kept message once more at once (a retransmitted answer asks for it).
    void SendAgain(SipSystem& system);
    // No more sending again; the message stays kept for SendAgain.
    void Quiet() { m_repeating = false; }
    // Sending again at T2 from now on (a provisional answer to a non-INVITE request).
    void SlowDown() { m_interval = kT2Ms; }
    void Stop() { m_active = m_repeating = false; }
    // Stopped, and nothing kept.
    void Clear() {
        Stop();
        m_length = 0;
    }

    bool Active() const { return m_active; }
    bool Repeating() const { return m_repeating; }
    Tick Run(SipSystem& system);
    // Milliseconds until the next sending or giving up (kNever when nothing is due).
    unsigned long MsUntilDue(unsigned long now) const;
    Text Message() const { return Text{m_bytes, m_length}; }

    static const unsigned long kNever = 0xFFFFFFFFUL;

private:
    char m_bytes[kMaxSipMessage] = {};
    unsigned long m_length = 0;
    T38Address m_to;
    Pace m_pace = Pace::Doubling;
    unsigned long m_interval = kT1Ms;
    unsigned long m_nextAt = 0;
    unsigned long m_giveUpAt = 0;
    bool m_active = false;
    bool m_repeating = false;
};

}  // namespace Sip
}  // namespace Devices
