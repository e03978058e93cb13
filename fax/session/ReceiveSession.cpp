#include "fax/session/ReceiveSession.h"

#include "fax/capture/PerformanceClock.h"
#include "fax/modem/ModulationCodes.h"
#include "fax/page/PageCoder.h"
#include "fax/session/EcmReceiving.h"
#include "fax/session/FrameExchange.h"
#include "fax/session/PageQuality.h"
#include "fax/session/SessionLink.h"
#include "fax/session/T30Rules.h"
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
constexpr uint32_t kTcfGoodMs = 1000;  // zeros that make a training good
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

// What ends the wait for the command after page data: a post-page command, DCS (the caller
// trains again) or DCN; with no page data, also CRP (our response heard damaged). Other frames
// (a CRP or RR after page data) are listened past: the data stays the page's.
bool IsCommandAfterData(const T30::Frame& frame, bool) {
    const uint8_t kind = frame.Kind();
    return IsPostPageCommand(kind) || kind == T30::kDcs || kind == T30::kDcn;
}
bool IsCommandWithoutData(const T30::Frame& frame, bool damaged) {
    return IsCommandAfterData(frame, damaged) || frame.Kind() == T30::kCrp;
}

enum class AfterPages { Done, Retrain, NewPhaseB };

// The page being received: its number, and whether it comes again after it was refused (RTN).
struct PageInReceipt {
    unsigned number = 1;
    bool resend = false;
};

// How one page (or its command repeated) ended: the post-page command and our response; or
// the caller trained again, or asked for our response again (CRP), and the same page follows.
struct PageEnd {
    uint8_t command = 0;
    uint8_t response = 0;
    bool taken = false;  // a page was decoded and judged (not a repeat of the command)
    bool again = false;  // no page ended: the same page is awaited once more
};

class Receiver {
public:
    Receiver(SessionLink& link, const ReceiveOptions& options, SessionReport& report)
        : m_link(link), m_modem(link.Modem()), m_options(options), m_report(report), m_ecm(link, m_settings, m_last) {}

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
            if (result == ModemResult::LineLost)
                return Stop(SessionOutcome::Failed, "line lost while waiting for a call");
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

    // CSI and DIS (when due), then DCS and the training check until one is good. DIS goes again
    // when T4 passes; the first DCS heard damaged is waited for once more (T2) first, for the
    // caller repeats it after its own T4. Once a training was answered (FTT), DIS is done with:
    // the caller's next DCS is awaited for T2, and a CRP gets the FTT again; the caller steps
    // down through its rates, each tried more than once, so T1 counts from its last DCS.
    StepResult PhaseB(bool sendDis, bool firstCarrier) {
        uint64_t start = PerformanceMicroseconds();
        unsigned unanswered = 0, trainings = 0;
        bool disDue = sendDis, send = sendDis, damagedWaitedFor = false;
        while (MillisecondsSince(start) < T30Rules::kT1 && !m_link.Expired()) {
            if (send) {
                ModemResult sent =
                    firstCarrier ? SendFirstFrameSet(m_link, Identification()) : SendFrameSet(m_link, Identification());
                firstCarrier = false;
                if (sent != ModemResult::Ok) return Stop(SessionOutcome::Failed, "DIS not sent");
            }
            // The wait from a DCS heard damaged once in a phase B: a caller that answers only DIS
            // (and not its own T4) costs this call that wait only once.
            const CommandRule& rule = !disDue            ? T30Rules::kDcsAgain
                                      : damagedWaitedFor ? T30Rules::kDcsAwaitedOnce
                                                         : T30Rules::kDcsAwaited;
            Exchange command = AwaitCommand(m_link, rule);
            damagedWaitedFor = damagedWaitedFor || command.heardDamaged;
            if (command.lost) return Stop(SessionOutcome::Failed, command.ended + " in phase B");
            send = disDue;
            if (!command.received) {
                if (!disDue && ++unanswered >= T30Rules::kDcsAgainWaits)
                    return Stop(SessionOutcome::Failed,
                                m_last.Kind() == T30::kFtt ? "no DCS after FTT" : "no DCS after the page was refused");
                continue;
            }
            send = false;
            uint8_t kind = command.frame.Kind();
            if (kind == T30::kDcn && m_page.resend)
                return Stop(SessionOutcome::PagesRefused,
                            "the caller hung up after page " + std::to_string(m_page.number) + " was refused (DCN)");
            if (kind == T30::kDcn) return Stop(SessionOutcome::Refused, "the caller hung up in phase B (DCN)");
            if (IsPostPageCommand(kind) && m_last.Sent()) {
                // Our response to it was lost: it goes again.
                ResendLastResponse();
                continue;
            }
            if (kind == T30::kCrp) {
                // The caller heard our last frames damaged: they go again.
                if (disDue) send = true;
                else if (m_last.Sent()) ResendLastResponse();
                continue;
            }
            if (kind != T30::kDcs) continue;
            TakeIdentity(command);
            if (!T30::ParseDcsFif(command.frame.Fif(), command.frame.FifSize(), m_settings))
                return Stop(SessionOutcome::Refused,
                            "the caller's DCS is invalid: " + T30::DescribeFrame(command.frame));
            m_link.Tell("caller: " + T30::DescribeFrame(command.frame));
            bool good = false;
            StepResult step = CheckTraining(good);
            if (!step.ok || good) return step;
            if (++trainings >= T30Rules::kTrainingsAnswered)
                return Stop(SessionOutcome::Failed, "no good training in " + std::to_string(trainings) + " tries");
            // The caller is there and steps down its rate: T1 counts again from its last DCS.
            start = PerformanceMicroseconds();
            disDue = false;
            unanswered = 0;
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
        if (!tcf.empty()) m_link.Phase().OnData();
        const size_t needed = m_settings.rate.bitsPerSecond / 8 * kTcfGoodMs / 1000;
        good = result == ModemResult::Ok && LongestZeroRun(tcf) >= needed;
        m_link.Tell(std::string("training at ") + std::to_string(m_settings.rate.bitsPerSecond) + " bit/s " +
                    (good ? "good" : "failed") + " (" + std::to_string(LongestZeroRun(tcf)) + " zero bytes in a row)");
        if (SendResponse(good ? T30::kCfr : T30::kFtt, T30::kDcs) != ModemResult::Ok)
            return Stop(SessionOutcome::Failed, good ? "CFR not sent" : "FTT not sent");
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
        return stats.cutShort
                   ? " (MMR: the rest of the page after line " + std::to_string(stats.lines) + " does not decode)"
                   : std::string();
    }

    // "N lines, B bad", and where MMR was cut short.
    static std::string LinesText(const DecodeStats& stats) {
        return std::to_string(stats.lines) + " lines, " + std::to_string(stats.badLines) + " bad" + CutShortText(stats);
    }

    // A response to command (its kind), remembered as the last one.
    ModemResult SendResponse(uint8_t fcf, uint8_t command) {
        const Frame response = T30::BuildFrame(fcf, {}, true);
        m_last.Set(response, command);
        return SendFrameSet(m_link, {response});
    }

    ModemResult ResendLastResponse() { return SendFrameSet(m_link, {m_last.Frame()}); }

    // Pages, each ended by its post-page command, until EOP, EOM or a page that asks for
    // training again; the caller may switch error correction on or off with each new DCS.
    StepResult ReceivePages(AfterPages& after) {
        for (;;) {
            PageEnd end;
            StepResult step = m_settings.ecm ? ReceiveEcmPage(end) : ReceivePlainPage(end);
            if (!step.ok) return step;
            if (end.again) continue;
            if (end.taken && end.response != T30::kRtn && end.command != T30::kEop &&
                m_report.pagesConfirmed >= m_options.maxPages)
                return PageLimitReached();
            if (!PagesEnd(end.command, end.response, after)) continue;
            if (after != AfterPages::Done) return {};
            step = Finish(after);
            if (step.ok && !m_givenUp.empty())
                return Stop(SessionOutcome::PagesRefused, m_givenUp + " given up by the caller (EOR)");
            return step;
        }
    }

    // A page's data without error correction and the command after it.
    StepResult ReceivePlainPage(PageEnd& end) {
        std::vector<uint8_t> data;
        ModemResult result =
            m_modem.ReceiveData(PageModulation(m_settings.rate), m_link.Allow(T30Rules::kPostPageAwaited.timerMs),
                                m_link.Allow(kPageMaxMs), data, kMaxPageDataBytes);
        if (result == ModemResult::LineLost) return Stop(SessionOutcome::Failed, "line lost in page data");
        const std::string page = "page " + std::to_string(m_page.number);
        if (result == ModemResult::Overflow)
            return Stop(SessionOutcome::Failed, page + ": more than " + std::to_string(kMaxPageDataBytes >> 20) +
                                                    " MiB of line data, which no page holds");
        const bool pageData = result == ModemResult::Ok;
        if (pageData) {
            m_last.DataCame();
            m_link.Phase().OnData();
        }
        // The post-page command first: its flags last about a second, decoding may take as long.
        Exchange command = AwaitCommand(m_link, T30Rules::kPostPageAwaited, false,
                                        pageData ? IsCommandAfterData : IsCommandWithoutData);
        if (command.lost) return Stop(SessionOutcome::Failed, command.ended + " after " + page + " was sent");
        if (!command.received) return Stop(SessionOutcome::Failed, "no command after " + page);
        const uint8_t kind = command.frame.Kind();
        end.command = kind;
        if (kind == T30::kDcn) return Stop(SessionOutcome::Failed, "the caller hung up during " + page);
        end.again = kind == T30::kDcs || kind == T30::kCrp;
        if (kind == T30::kDcs) return Retrain(command.frame);
        if (kind == T30::kCrp) {
            // Our response heard damaged, before any page data: it goes again.
            if (m_last.Sent() && ResendLastResponse() != ModemResult::Ok)
                return Stop(SessionOutcome::Failed, "no response could be sent after " + page);
            return {};
        }
        if (!pageData && IsPostPageCommand(m_last.Answered())) {
            // No page carrier before the command: the caller did not hear our response and
            // repeats its command. The same response goes again; no page came.
            end.response = m_last.Kind();
            m_link.Tell(std::string(T30::FcfName(kind)) + " again without page data: " + T30::FcfName(end.response) +
                        " sent again");
            if (ResendLastResponse() != ModemResult::Ok)
                return Stop(SessionOutcome::Failed, "no response could be sent after " + page);
            return {};
        }
        end.taken = true;
        return TakePage(result, data, page, kind, end.response);
    }

    // The caller missed our CFR (or a response) and trains again: the training is answered,
    // then the same page is awaited.
    StepResult Retrain(const Frame& dcs) {
        bool good = false;
        T30::ParseDcsFif(dcs.Fif(), dcs.FifSize(), m_settings);
        return CheckTraining(good);
    }

    // Decodes and judges the page; one kept goes to the keeper before MCF or RTP is sent.
    StepResult TakePage(ModemResult result, const std::vector<uint8_t>& data, const std::string& page, uint8_t command,
                        uint8_t& response) {
        PageImage image;
        DecodeStats stats;
        const bool decoded = result == ModemResult::Ok && DecodeReceived(data, image, stats);
        // MMR cut short by a bad line: the rest of the page is lost, however few lines were bad.
        const PageJudgement judgement = JudgePage(decoded && !stats.cutShort, stats, m_options.quality);
        response = judgement.response;
        std::string error;
        if (response != T30::kRtn && !m_options.keepPage(image, error)) {
            SendResponse(T30::kDcn, command);
            return Stop(SessionOutcome::PageFile, page + " could not be kept: " + error);
        }
        if (response != T30::kMcf) m_report.pageEvents.push_back({m_page.number, response});
        PageJudged(response != T30::kRtn);
        if (SendResponse(response, command) != ModemResult::Ok)
            return Stop(SessionOutcome::Failed, "no response could be sent after " + page);
        m_link.Tell(page + ": " + std::to_string(data.size()) + " bytes, " + CodingName(Coding()) + ", " +
                    judgement.text + CutShortText(stats));
        return {};
    }

    // The page in receipt was judged: kept (the next page follows) or refused (it comes again).
    void PageJudged(bool kept) {
        m_report.pagesTotal = m_page.number;
        if (kept) ++m_report.pagesConfirmed;
        m_page = kept ? PageInReceipt{m_page.number + 1, false} : PageInReceipt{m_page.number, true};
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

    // A page in error correction mode: a whole one is decoded, kept and then confirmed; one the
    // caller gave up (EOR) is not kept; one that does not decode in the coding DCS chose is
    // neither kept nor confirmed, and the call ends (its frames came whole: sent again, it
    // would not decode either).
    StepResult ReceiveEcmPage(PageEnd& end) {
        EcmReceivedPage received;
        StepResult step = m_ecm.ReceivePage(received);
        m_report.bitsPerSecond = m_settings.rate.bitsPerSecond;  // CTC may have changed it
        if (!step.ok) return step;
        if (received.end == EcmReceivedPage::End::NewTraining) {
            end.again = true;
            return Retrain(received.command);
        }
        const std::string which = "page " + std::to_string(m_page.number);
        end.command = received.postPage;
        end.response = T30::kMcf;
        if (received.end == EcmReceivedPage::End::GivenUp) {
            m_link.Tell(which + ": the caller gave it up (EOR), not kept");
            m_givenUp += (m_givenUp.empty() ? "" : ", ") + which;
            m_report.pagesTotal = m_page.number;
            m_page = PageInReceipt{m_page.number + 1, false};
            return {};
        }
        end.taken = true;
        PageImage page;
        DecodeStats stats;
        const bool decoded = DecodeReceived(received.bytes, page, stats) && stats.badLines == 0;
        m_link.Tell(which + ": " + LinesText(stats) + ", " + std::to_string(received.bytes.size()) + " bytes, " +
                    CodingName(Coding()) + ", ECM" + (decoded ? "" : ", not decodable"));
        std::string error;
        if (!decoded || !m_options.keepPage(page, error)) {
            m_report.pagesTotal = m_page.number;
            SendResponse(T30::kDcn, T30::kPps);
            if (!decoded)
                return Stop(SessionOutcome::PagesRefused, which + " does not decode in " + CodingName(Coding()) +
                                                              ", the coding DCS chose: not confirmed (DCN)");
            return Stop(SessionOutcome::PageFile, which + " could not be kept: " + error);
        }
        if (m_ecm.Confirm() != ModemResult::Ok) return Stop(SessionOutcome::Failed, "MCF not sent after " + which);
        PageJudged(true);
        m_link.Tell(which + " confirmed (MCF, ECM)");
        return {};
    }

    // Until the caller's DCN: a last command repeated (our answer lost) gets the answer again,
    // so that the caller, too, ends the call having heard it.
    StepResult Finish(AfterPages& after) {
        after = AfterPages::Done;
        for (unsigned tries = 0; tries < T30Rules::kLastCommand.tries; ++tries) {
            Exchange last = AwaitCommand(m_link, T30Rules::kLastCommand);
            const uint8_t kind = last.received ? last.frame.Kind() : 0;
            if (!IsPostPageCommand(kind) && kind != T30::kPps && kind != T30::kCrp) break;
            ResendLastResponse();
        }
        return {};
    }

    SessionLink& m_link;
    ClassOneModem& m_modem;
    const ReceiveOptions& m_options;
    SessionReport& m_report;
    T30::Settings m_settings;
    LastResponse m_last;  // shared with m_ecm
    PageInReceipt m_page;
    std::string m_givenUp;  // ECM pages the caller gave up (EOR), named
    EcmPageReceiver m_ecm;
};

}  // namespace

SessionReport RunReceiveSession(const BulkExports& bulk, const ReceiveOptions& options, const ProgressSink& progress) {
    return RunSide<Receiver>(bulk, options, progress, SessionReport());
}

}  // namespace Fax
