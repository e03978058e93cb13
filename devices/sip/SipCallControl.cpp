#include "SipCallControl.h"

namespace Devices {
namespace Sip {

namespace {

// A dial ends by the agent's own timers (its ring time, or timer B); this bounds the wait
// should the clock or the network misbehave.
const unsigned long kDialSlackMs = 2 * kTransactionTimeoutMs;
// The most datagrams one poll takes (a call's set-up is a handful).
const unsigned long kMaxDatagramsPerPoll = 64;

}  // namespace

SipCallControl::SipCallControl(SipSystem& system, const SipAccount& account)
    : m_system(system), m_agent(system, account), m_ringMs(1000UL * account.ringSeconds) {}

bool SipCallControl::Start() {
    m_started = m_agent.Start();
    if (m_started) TakeWaiting();
    return m_started;
}

CallResult SipCallControl::Dial(const char* number, T38Endpoint& media) {
    if (!m_started) return CallResult::Error;
    TakeWaiting();
    if (!m_agent.Dial(number, media)) return m_agent.Outcome();
    Pump(CallPhase::Calling, CallPhase::Ringing, m_ringMs + kDialSlackMs);
    if (m_agent.Phase() == CallPhase::Connected) {
        media = m_agent.Media();
        return CallResult::Connected;
    }
    const CallResult outcome = m_agent.Outcome() == CallResult::Connected ? CallResult::NoCarrier : m_agent.Outcome();
    // A CANCEL or BYE may still be on its way: its answers are taken before the result.
    HangUp();
    return outcome;
}

bool SipCallControl::PollIncoming() {
    TakeWaiting();
    return m_agent.Phase() == CallPhase::Incoming;
}

CallResult SipCallControl::Answer(T38Endpoint& media) {
    TakeWaiting();
    if (!m_agent.Answer(media)) return CallResult::NoCarrier;
    Pump(CallPhase::Answering, CallPhase::Answering, kTransactionTimeoutMs + kT2Ms);
    if (m_agent.Phase() == CallPhase::Connected) {
        media = m_agent.Media();
        return CallResult::Connected;
    }
    HangUp();
    return CallResult::NoCarrier;
}

void SipCallControl::HangUp() {
    m_agent.HangUp();
    Pump(CallPhase::Ending, CallPhase::Ending, kHangUpWaitMs);
    if (m_agent.Phase() == CallPhase::Ended) m_agent.HangUp();
}

bool SipCallControl::Ended() {
    TakeWaiting();
    return m_agent.Phase() == CallPhase::Ended;
}

bool SipCallControl::Moved(T38Address& remote) {
    const T38Address& now = m_agent.Media().remote;
    if (m_agent.Phase() != CallPhase::Connected || now.port == 0 ||
        (now.ipv4 == remote.ipv4 && now.port == remote.port)) {
        return false;
    }
    remote = now;
    return true;
}

void SipCallControl::TakeWaiting() {
    // Bounded, so that a peer sending without pause cannot keep the modem here.
    for (unsigned long taken = 0; taken < kMaxDatagramsPerPoll && Feed(0); ++taken) {
    }
    m_agent.RunTimers();
}

bool SipCallControl::Feed(unsigned long waitMs) {
    T38Address from;
    const long got = m_system.ReceiveFrom(m_datagram, sizeof m_datagram, &from, waitMs);
    if (got > 0) m_agent.Receive(m_datagram, static_cast<unsigned long>(got), from);
    m_agent.RunTimers();
    return got > 0;
}

void SipCallControl::Pump(CallPhase waitWhile, CallPhase orWhile, unsigned long limitMs) {
    const unsigned long start = m_system.NowMs();
    while (m_agent.Phase() == waitWhile || m_agent.Phase() == orWhile) {
        const unsigned long spent = m_system.NowMs() - start;
        if (spent >= limitMs) break;
        unsigned long wait = m_agent.MsUntilDue();
        if (wait > limitMs - spent) wait = limitMs - spent;
        Feed(wait);
    }
}

}  // namespace Sip
}  // namespace Devices
