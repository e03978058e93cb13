// What a send and a receive session share: the capture file, the channel, the modem set
// to Class 1 with its rates, the limits of our own (a page's, armed per page from its size and
// rate, and an optional one for the whole session), the stop signal every wait looks at, and
// the way out (DCN after a stop, ATH, channel closed). T.30's own timers end a call whose far
// end falls silent; our limits end one that goes on without getting anywhere.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "fax/capture/CaptureWriter.h"
#include "fax/modem/ClassOneModem.h"
#include "fax/modem/ModemChannel.h"
#include "fax/session/SessionTypes.h"
#include "fax/t30/SessionPhase.h"
#include "fax/t30/SignallingRate.h"

namespace Fax {

class SessionLink {
public:
    // timeoutSeconds: the whole session at most (0: no limit of its own).
    SessionLink(const BulkExports& bulk, unsigned timeoutSeconds, const StopSignal* stop, const ProgressSink& progress);
    ~SessionLink();
    SessionLink(const SessionLink&) = delete;
    SessionLink& operator=(const SessionLink&) = delete;

    // Capture (when asked for), channel and modem; false with the outcome and reason set.
    bool Start(const std::string& port, const std::string& capturePath, unsigned maxBitsPerSecond,
               SessionReport& report);
    ClassOneModem& Modem() { return m_modem; }
    // The rates both the modem and the options allow, fastest first.
    const std::vector<T30::SignallingRate>& Rates() const { return m_rates; }
    // What +FTH=? gave: the modulations the modem frames HDLC in itself ("3": V.21 only on most
    // modems). ECM frames at a page rate the modem does not list are framed here and sent as
    // data, which every Class 1 modem carries.
    const std::string& HdlcModulations() const { return m_hdlcModulations; }

    // A wait of ms, cut to what is left of the session and of the page; none once a stop is raised.
    uint32_t Allow(uint32_t ms) const;
    bool Expired() const { return Allow(1) == 0; }
    // The limit of page (1 for the first) from here on: its coded size's time on the line at the
    // rate, times kPageLimitFactor, and kPageLimitSpareMs for training, answers and repeats. It
    // holds until the next page's is armed.
    void ArmPageLimit(unsigned page, size_t codedBytes, unsigned bitsPerSecond);
    // Which of our limits has passed, as the summary says it ("our limit of 600 s for the whole
    // session reached"); empty while none has.
    std::string LimitReached() const;
    double Seconds() const;
    void Tell(const std::string& line) const;
    // The phase the session's frames and data come in, told with each frame.
    T30::SessionPhase& Phase() { return m_phase; }
    // Puts the modem on hook; the channel closes with the link.
    void HangUp();
    bool StopRaised() const { return m_stop != nullptr && m_stop->Raised(); }
    // After a stop: ends what the modem was doing, sends DCN (with the X bit of the calling
    // side when calling) if a call may be up, and hangs up; the report says so.
    void EndAfterStop(bool calling, SessionReport& report);

private:
    bool Initialise(SessionReport& report);

    uint64_t m_start;
    uint64_t m_limitMs;   // the whole session (0: none)
    unsigned m_page = 0;  // the page whose limit is armed (0: none)
    uint64_t m_pageStart = 0;
    uint64_t m_pageLimitMs = 0;
    const StopSignal* m_stop;
    const ProgressSink& m_progress;
    CaptureWriter m_capture;
    ModemChannel m_channel;
    ClassOneModem m_modem;
    std::vector<T30::SignallingRate> m_rates;
    std::string m_hdlcModulations;
    T30::SessionPhase m_phase;
    bool m_hungUp = true;
};

// The result of a session step: go on, or the outcome and reason to end with.
struct StepResult {
    bool ok = true;
    SessionOutcome outcome = SessionOutcome::Failed;
    std::string reason;
};
inline StepResult Stop(SessionOutcome outcome, const std::string& reason) { return {false, outcome, reason}; }

// One side of a session (a class with Side(SessionLink&, const Options&, SessionReport&) and
// StepResult Run()) over a link made from the options; hang-up and close at the end.
template <typename Side, typename Options>
SessionReport RunSide(const BulkExports& bulk, const Options& options, const ProgressSink& progress,
                      SessionReport report) {
    SessionLink link(bulk, options.timeoutSeconds, options.stop, progress);
    if (link.Start(options.port, options.capturePath, options.maxBitsPerSecond, report)) {
        Side side(link, options, report);
        StepResult step = side.Run();
        report.outcome = step.ok ? SessionOutcome::Confirmed : step.outcome;
        report.reason = step.reason;
        if (link.StopRaised()) {
            link.EndAfterStop(Options::kCalling, report);
        } else {
            const std::string limit = link.LimitReached();
            if (!step.ok && !limit.empty()) {
                link.Tell("at our limit: " + step.reason);
                report.reason = "stopped: " + limit;
            }
            link.HangUp();
        }
    } else if (link.StopRaised()) {
        link.EndAfterStop(Options::kCalling, report);
    }
    report.seconds = link.Seconds();
    return report;
}

}  // namespace Fax
