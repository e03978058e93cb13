#include "SipRetransmission.h"

namespace Devices {
namespace Sip {

bool SipRetransmission::SendOnce(SipSystem& system, Text message, const T38Address& to) {
    Stop();
    m_length = 0;
    if (message.length > kMaxSipMessage) return false;
    for (unsigned long i = 0; i < message.length; ++i) m_bytes[i] = message[i];
    m_length = message.length;
    m_to = to;
    return system.SendTo(m_to, m_bytes, m_length);
}

bool SipRetransmission::Start(SipSystem& system, Text message, const T38Address& to, Pace pace) {
    if (!SendOnce(system, message, to)) return false;
    m_pace = pace;
    m_interval = kT1Ms;
    const unsigned long now = system.NowMs();
    m_nextAt = now + m_interval;
    m_giveUpAt = now + kTransactionTimeoutMs;
    m_active = m_repeating = true;
    return true;
}

void SipRetransmission::SendAgain(SipSystem& system) {
    if (m_length) system.SendTo(m_to, m_bytes, m_length);
}

SipRetransmission::Tick SipRetransmission::Run(SipSystem& system) {
    if (!m_active) return Tick::Nothing;
    const unsigned long now = system.NowMs();
    if (Reached(now, m_giveUpAt)) {
        Stop();
        return Tick::GaveUp;
    }
    if (!m_repeating || !Reached(now, m_nextAt)) return Tick::Nothing;
    SendAgain(system);
    m_interval *= 2;
    if (m_pace == Pace::CappedAtT2 && m_interval > kT2Ms) m_interval = kT2Ms;
    m_nextAt = now + m_interval;
    return Tick::Resent;
}

unsigned long SipRetransmission::MsUntilDue(unsigned long now) const {
    if (!m_active) return kNever;
    unsigned long due = m_giveUpAt;
    if (m_repeating && static_cast<long>(m_nextAt - due) < 0) due = m_nextAt;
    return Reached(now, due) ? 0 : due - now;
}

}  // namespace Sip
}  // namespace Devices
