#include "fax/session/SessionLink.h"

#include <algorithm>

#include "fax/capture/PerformanceClock.h"
#include "fax/modem/DleCoding.h"
#include "fax/modem/ModulationCodes.h"
#include "fax/t30/FrameControl.h"

namespace Fax {

namespace {

constexpr uint32_t kSetupMs = 3000;  // an answer to a setting command
constexpr uint32_t kHangUpMs = 5000;
// After a stop, the modem's answer to DLE ETX: OK once a transmission has drained (the modem holds
// less than a second of it) or a reception has ended; none when it was taking commands.
constexpr uint32_t kStopAnswerMs = 3000;
constexpr unsigned kWakeTries = 2;  // the first command may meet a modem still busy with the last session
// A page's own limit: its line time this many times over, and the spare time on top (training,
// post-page answers, repeats, a retrain after RTN or a few ECM blocks sent again).
constexpr uint64_t kPageLimitFactor = 4;
constexpr uint64_t kPageLimitSpareMs = 120000;

// What is left of a limit of limitMs that began at start (microseconds); UINT64_MAX for none.
uint64_t LeftOf(uint64_t start, uint64_t limitMs) {
    if (limitMs == 0) return UINT64_MAX;
    const uint64_t spent = MillisecondsSince(start);
    return spent >= limitMs ? 0 : limitMs - spent;
}

std::string WholeSeconds(uint64_t ms) { return std::to_string((ms + 999) / 1000) + " s"; }

}  // namespace

SessionLink::SessionLink(const BulkExports& bulk, unsigned timeoutSeconds, const StopSignal* stop,
                         const ProgressSink& progress)
    : m_start(PerformanceMicroseconds()),
      m_limitMs(static_cast<uint64_t>(timeoutSeconds) * 1000),
      m_stop(stop),
      m_progress(progress),
      m_channel(bulk, &m_capture),
      m_modem(m_channel) {
    m_channel.WatchStop(stop);
}

SessionLink::~SessionLink() { HangUp(); }

uint32_t SessionLink::Allow(uint32_t ms) const {
    if (StopRaised()) return 0;
    const uint64_t left =
        std::min(LeftOf(m_start, m_limitMs), m_page != 0 ? LeftOf(m_pageStart, m_pageLimitMs) : UINT64_MAX);
    return static_cast<uint32_t>(std::min<uint64_t>(ms, left));
}

void SessionLink::ArmPageLimit(unsigned page, size_t codedBytes, unsigned bitsPerSecond) {
    const uint64_t lineMs = static_cast<uint64_t>(codedBytes) * 8 * 1000 / std::max(1u, bitsPerSecond);
    m_page = page;
    m_pageStart = PerformanceMicroseconds();
    m_pageLimitMs = lineMs * kPageLimitFactor + kPageLimitSpareMs;
}

std::string SessionLink::LimitReached() const {
    if (m_page != 0 && LeftOf(m_pageStart, m_pageLimitMs) == 0)
        return "page " + std::to_string(m_page) + " took longer than its limit of " + WholeSeconds(m_pageLimitMs) +
               " (" + std::to_string(kPageLimitFactor) + " times its line time, and " +
               WholeSeconds(kPageLimitSpareMs) + ")";
    if (LeftOf(m_start, m_limitMs) == 0)
        return "our limit of " + WholeSeconds(m_limitMs) + " for the whole session (--timeout) reached";
    return std::string();
}

double SessionLink::Seconds() const { return static_cast<double>(PerformanceMicroseconds() - m_start) / 1e6; }

void SessionLink::Tell(const std::string& line) const {
    if (m_progress) m_progress(line);
}

bool SessionLink::Start(const std::string& port, const std::string& capturePath, unsigned maxBitsPerSecond,
                        SessionReport& report) {
    std::string error;
    if (!capturePath.empty() && !m_capture.Open(capturePath, error)) {
        report.outcome = SessionOutcome::CaptureFile;
        report.reason = error;
        return false;
    }
    if (!m_channel.Open(port)) {
        report.outcome = SessionOutcome::ChannelOpen;
        report.reason = "cannot open " + port;
        report.openError = m_channel.OpenError();
        return false;
    }
    m_hungUp = false;
    if (!Initialise(report)) return false;
    m_rates.erase(std::remove_if(m_rates.begin(), m_rates.end(),
                                 [maxBitsPerSecond](const T30::SignallingRate& rate) {
                                     return rate.bitsPerSecond > maxBitsPerSecond;
                                 }),
                  m_rates.end());
    if (m_rates.empty()) {
        report.outcome = SessionOutcome::Failed;
        report.reason = "the modem has no rate at or below " + std::to_string(maxBitsPerSecond) + " bit/s";
        return false;
    }
    return true;
}

bool SessionLink::Initialise(SessionReport& report) {
    ModemResult result = ModemResult::TimedOut;
    for (unsigned i = 0; i < kWakeTries && result != ModemResult::Ok; ++i) result = m_modem.Command("E0V1Q0", kSetupMs);
    if (result == ModemResult::Ok) result = m_modem.Command("+FCLASS=1", kSetupMs);
    // Asked ahead of +FTM=?, whose answer ends the setting up: a call may announce itself then.
    std::vector<std::string> hdlc;
    if (result == ModemResult::Ok && m_modem.Command("+FTH=?", kSetupMs, &hdlc) == ModemResult::Ok && !hdlc.empty())
        m_hdlcModulations = hdlc.back();
    std::vector<std::string> info;
    if (result == ModemResult::Ok) result = m_modem.Command("+FTM=?", kSetupMs, &info);
    std::vector<unsigned> codes;
    if (result != ModemResult::Ok || info.empty() || !ParseModulationList(info.back(), codes)) {
        report.outcome = SessionOutcome::Failed;
        report.reason = std::string("the modem does not answer as a Class 1 fax modem (") + ResultName(result) + ")";
        return false;
    }
    std::vector<T30::SignallingRate> usable;
    for (const T30::SignallingRate& rate : T30::kFallbackOrder)
        if (ModemHasRate(codes, rate)) usable.push_back(rate);
    m_rates.swap(usable);
    if (m_rates.empty()) {
        report.outcome = SessionOutcome::Failed;
        report.reason = "the modem offers no fax rate (+FTM=? gave " + info.back() + ")";
        return false;
    }
    return true;
}

void SessionLink::HangUp() {
    if (m_hungUp) return;
    m_hungUp = true;
    if (m_modem.Lost()) return;
    if (m_modem.Command("H0", kHangUpMs) != ModemResult::Ok) {
        m_modem.Abort();
        m_modem.Command("H0", kHangUpMs);
    }
}

void SessionLink::EndAfterStop(bool calling, SessionReport& report) {
    m_channel.WatchStop(nullptr);
    report.outcome = SessionOutcome::Interrupted;
    report.reason = std::string("interrupted (") + m_stop->Why() + ")";
    if (m_hungUp || m_channel.Lost()) return;
    // DLE ETX ends a transmission in progress, and any byte a reception (T.31 8.3.3, 8.3.4); a
    // modem that answers neither is aborted as a command still waiting would be.
    std::vector<uint8_t> end;
    AppendDleEtx(end);
    if (m_channel.Write(end.data(), end.size()) && m_modem.NextResult(kStopAnswerMs) == ModemResult::TimedOut)
        m_modem.Abort();
    if (m_modem.HeardConnect()) {
        const T30::Frame dcn = T30::BuildFrame(T30::kDcn | (calling ? T30::kXBit : 0), {}, true);
        const bool sent = m_modem.SendFrames({dcn}) == ModemResult::Ok;
        report.reason += sent ? ": DCN sent" : ": DCN could not be sent";
    }
    HangUp();
    report.reason += m_channel.Lost() ? ", the channel failed" : ", hung up";
}

}  // namespace Fax
