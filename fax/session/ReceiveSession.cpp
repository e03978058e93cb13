#include "fax/session/ReceiveSession.h"

#include "fax/capture/PerformanceClock.h"
#include "fax/modem/ModulationCodes.h"
#include "fax/page/PageCoder.h"
#include "fax/session/EcmReceiving.h"
#include "fax/session/FrameExchange.h"
#include "fax/session/PageQuality.h"
#include "fax/session/SessionLink.h"
#include "fax/session/T30Timers.h"
#include "fax/t30/FaxParameters.h"
#include "fax/t30/FrameDescription.h"
#include "fax/t30/StationId.h"

namespace Fax {

namespace {

using T30::Frame;

constexpr uint32_t kWaitForCallMs = 24u * 3600 * 1000;  // bounded by the session's own time-out
constexpr uint32_t kAnswerMs = 30000;                   // ATA to CONNECT (answer tone, then V.21)
constexpr uint32_t kTcfCarrierMs = 3000;                // TCF starts 75 ms after DCS
constexpr uint32_t kTcfMaxMs = 5000;
constexpr uint32_t kTcfGoodMs = 1000;                   // zeros that make a training good
constexpr uint32_t kPageMaxMs = 15u * 60 * 1000;
// A page's line data: 15 minutes at 14400 bit/s are 1.6 MB; more is no page.
constexpr size_t kMaxPageDataBytes = 4u << 20;

size_t LongestZeroRun(const std::vector<uint8_t>& data) {
    size_t longest = 0, run = 0;
    for (uint8_t byte : data) {
        run = byte == 0 ? run + 1 : 0;
        if (run > longest) longest = run;
    }
    return longest;
}

bool IsPostPageCommand(uint8_t kind) { return kind == T30::kMps || kind == T30::kEop || kind == T30::kEom; }

enum class AfterPages { Done, Retrain, NewPhaseB };

class Receiver {
public:
    Receiver(SessionLink& link, const ReceiveOptions& options, SessionReport& report)
        : m_link(link), m_modem(link.Modem()), m_options(options), m_report(report), m_ecm(link, m_settings) {}

    StepResult Run() {
        StepResult step = WaitForCall();
        if (!step.ok) return step;
        bool sendDis = true, firstCarrier = true;
        for (;;) {
            step = PhaseB(sendDis, firstCarrier);
            if (!step.ok) return step;
            firstCarrier = false;
            AfterPages after = AfterPages::Done;
            step = ReceivePages(after);
            if (!step.ok || after == AfterPages::Done) return step;
            sendDis = after == AfterPages::NewPhaseB;
        }
    }

private:
    StepResult WaitForCall() {
        m_link.Tell("waiting for a call on " + m_options.port);
        for (unsigned rings = 0; rings < m_options.rings;) {
            ModemResult result = m_modem.NextResult(m_link.Allow(kWaitForCallMs));
            if (result == ModemResult::Ring) ++rings;
            if (result == ModemResult::LineLost) return Stop(SessionOutcome::Failed, "line lost while waiting for a call");
            if (result == ModemResult::TimedOut) return Stop(SessionOutcome::NoAnswer, "no call came");
        }
        m_report.waitSeconds = m_link.Seconds();
        m_link.Tell("answering");
        ModemResult result = m_modem.Command("A", m_link.Allow(kAnswerMs));
        if (result == ModemResult::Connect) return {};
        if (result == ModemResult::TimedOut) m_modem.Abort();
        return Stop(SessionOutcome::NoAnswer, std::string("answer: ") + ResultName(result));
    }

    std::vector<Frame> Identification() const {
        T30::Capabilities caps;
        caps.canReceive = true;
        for (const T30::SignallingRate& rate : m_link.Rates()) {
            caps.v17 = caps.v17 || rate.modulation == T30::Modulation::V17;
            caps.v29 = caps.v29 || rate.modulation == T30::Modulation::V29;
            caps.v27ter = caps.v27ter || rate.bitsPerSecond == 4800;
        }
        caps.fine = true;
        caps.lengthCode = T30::kLengthUnlimited;
        caps.scanCode = 7;  // 0 ms: nothing to wait for on this side
        caps.ecm = m_options.ecm;
        caps.twoDimensional = m_options.maxCoding != PageCoding::Mh;
        caps.mmr = m_options.ecm && m_options.maxCoding == PageCoding::Mmr;
        return {T30::BuildFrame(T30::kCsi, T30::EncodeStationId(m_options.localId), false),
                T30::BuildFrame(T30::kDis, T30::BuildDisFif(caps), true)};
    }

    // CSI and DIS (when due), then DCS and the training check until one is good.
    StepResult PhaseB(bool sendDis, bool firstCarrier) {
        const uint64_t start = PerformanceMicroseconds();
        unsigned unanswered = 0;
        bool send = sendDis;
        while (MillisecondsSince(start) < T30Timers::kT1 && !m_link.Expired()) {
            if (send) {
                ModemResult sent = firstCarrier ? m_modem.SendFrames(Identification(), false)
                                                : SendFrameSet(m_link, Identification());
                firstCarrier = false;
                if (sent != ModemResult::Ok) return Stop(SessionOutcome::Failed, "DIS not sent");
            }
            Exchange command = ReceiveFrameSet(m_link, sendDis ? T30Timers::kT4 : T30Timers::kT2);
            if (command.lost) return Stop(SessionOutcome::Failed, command.ended + " in phase B");
            send = sendDis;
            if (!command.received) {
                if (!sendDis && ++unanswered >= T30Timers::kCommandTries)
                    return Stop(SessionOutcome::Failed, "no DCS after the page was refused");
                continue;
            }
            send = false;
            uint8_t kind = command.frame.Kind();
            if (kind == T30::kDcn && m_refusedPending)
                return Stop(SessionOutcome::PagesRefused, "the caller hung up after page " +
                                                              std::to_string(m_report.pagesTotal) + " was refused (DCN)");
            if (kind == T30::kDcn) return Stop(SessionOutcome::Refused, "the caller hung up in phase B (DCN)");
            if (IsPostPageCommand(kind)) {
                SendResponse(m_lastResponse);
                continue;
            }
            if (kind == T30::kCrp) {
                // The caller heard our last frames damaged: they go again (HylaFAX says so on a lossy line).
                if (sendDis)
                    send = true;
                else
                    SendResponse(m_lastResponse);
                continue;
            }
            if (kind != T30::kDcs) continue;
            TakeIdentity(command);
            if (!T30::ParseDcsFif(command.frame.Fif(), command.frame.FifSize(), m_settings))
                return Stop(SessionOutcome::Refused, "the caller's DCS is invalid: " + T30::DescribeFrame(command.frame));
            m_link.Tell("caller: " + T30::DescribeFrame(command.frame));
            bool good = false;
            StepResult step = CheckTraining(good);
            if (!step.ok || good) return step;
        }
        return Stop(SessionOutcome::Failed, "no usable DCS within T1");
    }

    void TakeIdentity(const Exchange& exchange) {
        for (const Frame& frame : exchange.before)
            if (frame.Kind() == T30::kTsi) m_report.remoteId = T30::DecodeStationId(frame.Fif(), frame.FifSize());
    }

    StepResult CheckTraining(bool& good) {
        std::vector<uint8_t> tcf;
        ModemResult result = m_modem.ReceiveData(TrainingModulation(m_settings.rate), kTcfCarrierMs, kTcfMaxMs, tcf);
        if (result == ModemResult::LineLost) return Stop(SessionOutcome::Failed, "line lost in training");
        const size_t needed = m_settings.rate.bitsPerSecond / 8 * kTcfGoodMs / 1000;
        good = result == ModemResult::Ok && LongestZeroRun(tcf) >= needed;
        m_link.Tell(std::string("training at ") + std::to_string(m_settings.rate.bitsPerSecond) + " bit/s " +
                    (good ? "good" : "failed") + " (" + std::to_string(LongestZeroRun(tcf)) + " zero bytes in a row)");
        if (SendResponse(good ? T30::kCfr : T30::kFtt) != ModemResult::Ok)
            return Stop(SessionOutcome::Failed, good ? "CFR not sent" : "FTT not sent");
        m_pageAnswered = false;
        m_ecm.RememberResponse(T30::BuildFrame(m_lastResponse, {}, true));
        if (good) {
            m_report.bitsPerSecond = m_settings.rate.bitsPerSecond;
            m_report.fine = m_settings.fine;
            m_report.ecm = m_settings.ecm;
            m_report.coding = Coding();
        }
        return {};
    }

    // The pages' coding, as the caller's DCS chose it.
    PageCoding Coding() const {
        return m_settings.mmr ? PageCoding::Mmr : m_settings.twoDimensional ? PageCoding::Mr : PageCoding::Mh;
    }

    // A page's data decoded in the session's coding; false when it holds no line at all.
    bool DecodeReceived(const std::vector<uint8_t>& data, PageImage& image, DecodeStats& stats) const {
        DecodeSettings settings;
        settings.coding = Coding();
        settings.fine = m_settings.fine;
        return DecodePage(data.data(), data.size(), settings, image, stats);
    }

    // For MMR cut short by a bad line, where it ended.
    static std::string CutShortText(const DecodeStats& stats) {
        return stats.cutShort ? " (MMR: the rest of the page after line " + std::to_string(stats.lines) +
                                    " does not decode)"
                              : std::string();
    }

    // "N lines, B bad", and where MMR was cut short.
    static std::string LinesText(const DecodeStats& stats) {
        return std::to_string(stats.lines) + " lines, " + std::to_string(stats.badLines) + " bad" + CutShortText(stats);
    }

    ModemResult SendResponse(uint8_t fcf) {
        m_lastResponse = fcf;
        return SendFrameSet(m_link, {T30::BuildFrame(fcf, {}, true)});
    }

    // Page data and post-page commands until EOP, or until the caller must train again.
    StepResult ReceivePages(AfterPages& after) {
        if (m_settings.ecm) return ReceiveEcmPages(after);
        for (;;) {
            std::vector<uint8_t> data;
            ModemResult result = m_modem.ReceiveData(PageModulation(m_settings.rate), m_link.Allow(T30Timers::kT2),
                                                     m_link.Allow(kPageMaxMs), data, kMaxPageDataBytes);
            if (result == ModemResult::LineLost) return Stop(SessionOutcome::Failed, "line lost in page data");
            const std::string page = "page " + std::to_string(m_report.pagesTotal + (m_refusedPending ? 0 : 1));
            if (result == ModemResult::Overflow)
                return Stop(SessionOutcome::Failed, page + ": more than " + std::to_string(kMaxPageDataBytes >> 20) +
                                                        " MiB of line data, which no page holds");
            // The post-page command first: its flags last about a second, decoding may take as long.
            Exchange command = ReceiveCommand(m_link, T30Timers::kT2);
            if (command.lost) return Stop(SessionOutcome::Failed, command.ended + " after " + page + " was sent");
            if (!command.received) return Stop(SessionOutcome::Failed, "no command after " + page);
            uint8_t kind = command.frame.Kind();
            if (kind == T30::kDcn) return Stop(SessionOutcome::Failed, "the caller hung up during " + page);
            if (kind == T30::kDcs) {
                // The caller missed our CFR and trains again: answer the training, then await the page.
                bool good = false;
                ParseDcsFif(command.frame.Fif(), command.frame.FifSize(), m_settings);
                StepResult step = CheckTraining(good);
                if (!step.ok) return step;
                continue;
            }
            if (!IsPostPageCommand(kind)) continue;
            uint8_t response = m_lastResponse;
            if (result != ModemResult::Ok && m_pageAnswered) {
                // No page carrier before the command: the caller did not hear our response and
                // repeats its command. The same response goes again; no page came.
                m_link.Tell(std::string(T30::FcfName(kind)) + " again without page data: " +
                            T30::FcfName(response) + " sent again");
                if (SendResponse(response) != ModemResult::Ok)
                    return Stop(SessionOutcome::Failed, "no response could be sent after " + page);
            } else {
                StepResult step = TakePage(result, data, page, response);
                if (!step.ok) return step;
                if (response != T30::kRtn && kind != T30::kEop && m_report.pagesConfirmed >= m_options.maxPages)
                    return PageLimitReached();
            }
            if (PagesEnd(kind, response, after)) return after == AfterPages::Done ? Finish(after) : StepResult{};
        }
    }

    // Decodes and judges the page; one kept goes to the keeper before MCF or RTP is sent.
    StepResult TakePage(ModemResult result, const std::vector<uint8_t>& data, const std::string& page,
                        uint8_t& response) {
        PageImage image;
        DecodeStats stats;
        const bool decoded = result == ModemResult::Ok && DecodeReceived(data, image, stats);
        // MMR cut short by a bad line: the rest of the page is lost, however few lines were bad.
        const PageJudgement judgement = JudgePage(decoded && !stats.cutShort, stats, m_options.quality);
        response = judgement.response;
        std::string error;
        if (response != T30::kRtn && !m_options.keepPage(image, error)) {
            SendResponse(T30::kDcn);
            return Stop(SessionOutcome::PageFile, page + " could not be kept: " + error);
        }
        if (!m_refusedPending) ++m_report.pagesTotal;  // a page again after RTN is the same page
        m_refusedPending = response == T30::kRtn;
        if (!m_refusedPending) ++m_report.pagesConfirmed;
        if (response != T30::kMcf) m_report.pageEvents.push_back({m_report.pagesTotal, response});
        if (SendResponse(response) != ModemResult::Ok)
            return Stop(SessionOutcome::Failed, "no response could be sent after " + page);
        m_pageAnswered = true;
        m_link.Tell(page + ": " + std::to_string(data.size()) + " bytes, " + CodingName(Coding()) + ", " +
                    judgement.text + CutShortText(stats));
        return {};
    }

    // The last page the session may take is confirmed and more would follow: the call ends here.
    StepResult PageLimitReached() const {
        return Stop(SessionOutcome::PageLimit, "the session took the " + std::to_string(m_options.maxPages) +
                                                   " pages it may take (--max-pages) and ended the call");
    }

    // What follows the response to a post-page command; true when this run of pages ends.
    static bool PagesEnd(uint8_t command, uint8_t response, AfterPages& after) {
        if (response == T30::kRtn || (response == T30::kRtp && command == T30::kMps)) {
            after = AfterPages::Retrain;
            return true;
        }
        if (command == T30::kEom) {
            after = AfterPages::NewPhaseB;
            return true;
        }
        after = AfterPages::Done;
        return command == T30::kEop;
    }

    // Pages in error correction mode: whole ones are decoded and confirmed, one the caller
    // gave up (EOR) is not kept.
    StepResult ReceiveEcmPages(AfterPages& after) {
        for (;;) {
            EcmReceivedPage received;
            StepResult step = m_ecm.ReceivePage(received);
            m_report.bitsPerSecond = m_settings.rate.bitsPerSecond;   // CTC may have changed it
            if (!step.ok) return step;
            if (received.end == EcmReceivedPage::End::NewTraining) {
                bool good = false;
                T30::ParseDcsFif(received.command.Fif(), received.command.FifSize(), m_settings);
                if (!(step = CheckTraining(good)).ok) return step;
                if (!m_settings.ecm) return ReceivePages(after);
                continue;
            }
            const unsigned number = m_report.pagesTotal + 1;
            const std::string which = "page " + std::to_string(number);
            m_lastResponse = T30::kMcf;
            if (received.end == EcmReceivedPage::End::GivenUp) {
                m_link.Tell(which + ": the caller gave it up (EOR), not kept");
                m_givenUp += (m_givenUp.empty() ? "" : ", ") + which;
            } else {
                PageImage page;
                DecodeStats stats;
                const bool decoded = DecodeReceived(received.bytes, page, stats) && stats.badLines == 0;
                m_link.Tell(which + ": " + LinesText(stats) + ", " + std::to_string(received.bytes.size()) + " bytes, " +
                            CodingName(Coding()) + ", ECM" + (decoded ? "" : ", not decodable"));
                std::string error;
                if (decoded && !m_options.keepPage(page, error)) {
                    SendResponse(T30::kDcn);
                    return Stop(SessionOutcome::PageFile, which + " could not be kept: " + error);
                }
                if (m_ecm.Confirm() != ModemResult::Ok) return Stop(SessionOutcome::Failed, "MCF not sent after " + which);
                if (decoded) {
                    ++m_report.pagesConfirmed;
                    m_link.Tell(which + " confirmed (MCF, ECM)");
                }
            }
            ++m_report.pagesTotal;
            if (received.postPage != T30::kEop && m_report.pagesConfirmed >= m_options.maxPages) return PageLimitReached();
            if (received.postPage == T30::kEom) {
                after = AfterPages::NewPhaseB;
                return {};
            }
            if (received.postPage != T30::kEop) continue;
            step = Finish(after);
            if (step.ok && !m_givenUp.empty())
                return Stop(SessionOutcome::PagesRefused, m_givenUp + " given up by the caller (EOR)");
            return step;
        }
    }

    // Until the caller's DCN: a last command repeated (our answer lost) gets the answer again,
    // so that the caller, too, ends the call having heard it.
    StepResult Finish(AfterPages& after) {
        after = AfterPages::Done;
        for (unsigned tries = 0; tries < T30Timers::kCommandTries; ++tries) {
            Exchange last = ReceiveCommand(m_link, T30Timers::kT2);
            const uint8_t kind = last.received ? last.frame.Kind() : 0;
            if (!IsPostPageCommand(kind) && kind != T30::kPps) break;
            SendResponse(m_lastResponse);
        }
        return {};
    }

    SessionLink& m_link;
    ClassOneModem& m_modem;
    const ReceiveOptions& m_options;
    SessionReport& m_report;
    T30::Settings m_settings;
    uint8_t m_lastResponse = T30::kMcf;
    bool m_pageAnswered = false;    // the last response answered a post-page command
    bool m_refusedPending = false;  // the last page was refused and has not come again
    std::string m_givenUp;          // ECM pages the caller gave up (EOR), named
    EcmPageReceiver m_ecm;
};

}  // namespace

SessionReport RunReceiveSession(const BulkExports& bulk, const ReceiveOptions& options,
                                const ProgressSink& progress) {
    return RunSide<Receiver>(bulk, options, progress, SessionReport());
}

}  // namespace Fax
