#include "fax/session/SendSession.h"

#include <algorithm>

#include "fax/capture/PerformanceClock.h"
#include "fax/modem/ModulationCodes.h"
#include "fax/page/CodingSizes.h"
#include "fax/page/PageCoder.h"
#include "fax/session/EcmBlockLine.h"
#include "fax/session/EcmSending.h"
#include "fax/session/FrameExchange.h"
#include "fax/session/SessionLink.h"
#include "fax/session/T30Rules.h"
#include "fax/t30/FaxParameters.h"
#include "fax/t30/FrameDescription.h"
#include "fax/t30/StationId.h"

namespace Fax {

namespace {

using T30::Frame;

// The dial waits for the remote's answer (CONNECT on its first frames) this long;
// modems end it sooner with NO ANSWER, BUSY or NO CARRIER.
constexpr uint32_t kDialMs = 58000;

std::string RateText(const T30::SignallingRate& rate) {
    return std::to_string(rate.bitsPerSecond) + " bit/s " + T30::ModulationName(rate.modulation);
}

class Sender {
public:
    Sender(SessionLink& link, const SendOptions& options, SessionReport& report)
        : m_link(link), m_modem(link.Modem()), m_options(options), m_report(report) {}

    StepResult Run() {
        // Coded before dialling, for what most remotes ask (no minimum scan time, the pages'
        // own resolution, the best coding allowed): coding takes longer than the turnaround
        // after CFR or MCF allows.
        m_pages = m_options.pages;
        m_coded.assign(m_pages.size(), CodedPage());
        m_coding = m_options.maxCoding;
        for (size_t i = 0; i < m_pages.size(); ++i) CodedData(i, 0);
        m_sizes = MeasureCodings(m_pages, m_options.maxCoding == PageCoding::Mmr && m_options.ecm);
        StepResult step = Dial();
        if (step.ok) step = ReceiveCapabilities();
        if (step.ok) step = ChooseSettings();
        if (step.ok) step = Train();
        if (step.ok) step = SendPages();
        if (step.outcome != SessionOutcome::NoAnswer && !m_modem.Lost()) Disconnect();
        return step;
    }

private:
    StepResult Dial() {
        m_link.Tell("dialling " + m_options.number);
        ModemResult result = m_modem.Command("DT" + m_options.number, m_link.Allow(kDialMs));
        if (result == ModemResult::Connect) return {};
        if (result == ModemResult::LineLost) return Stop(SessionOutcome::Failed, "line lost while dialling");
        if (result == ModemResult::TimedOut) m_modem.Abort();
        return Stop(SessionOutcome::NoAnswer, std::string("dial: ") + ResultName(result));
    }

    // Phase B: the answering side's NSF, CSI and DIS, repeated until T1 if need be. A DIS heard
    // damaged is answered CRP (a few times), which has it sent again at once.
    StepResult ReceiveCapabilities() {
        Exchange exchange = AwaitCommand(m_link, T30Rules::kDisAwaited, true, IsDisOrDcn);
        if (exchange.lost) return Stop(SessionOutcome::Failed, exchange.ended + " in phase B");
        if (!exchange.received) return Stop(SessionOutcome::NoAnswer, "no fax machine answered (no DIS)");
        if (exchange.frame.Kind() == T30::kDcn) return Stop(SessionOutcome::Refused, "the remote hung up (DCN)");
        TakeIdentity(exchange);
        if (!T30::ParseDisFif(exchange.frame.Fif(), exchange.frame.FifSize(), m_caps))
            return Stop(SessionOutcome::Refused, "the remote's DIS is too short");
        m_link.Tell("remote: " + T30::DescribeFrame(exchange.frame));
        return {};
    }

    static bool IsDisOrDcn(const Frame& frame, bool damaged) {
        return damaged || frame.Kind() == T30::kDis || frame.Kind() == T30::kDcn;
    }

    void TakeIdentity(const Exchange& exchange) {
        for (const Frame& frame : exchange.before)
            if (frame.Kind() == T30::kCsi) m_report.remoteId = T30::DecodeStationId(frame.Fif(), frame.FifSize());
    }

    StepResult ChooseSettings() {
        if (!m_caps.canReceive) return Stop(SessionOutcome::Refused, "the remote cannot receive");
        if (!NextCommonRate(0)) return Stop(SessionOutcome::Refused, "no rate in common with the remote");
        const bool allFine = std::all_of(m_options.pages.begin(), m_options.pages.end(),
                                         [](const PageImage& page) { return page.fine; });
        m_settings.fine = allFine && m_caps.fine;
        if (allFine && !m_caps.fine) m_link.Tell("the remote takes standard resolution only: every other line dropped");
        m_pages.clear();
        for (const PageImage& page : m_options.pages)
            m_pages.push_back(m_settings.fine ? page : ToStandardResolution(page));
        m_settings.widthCode = T30::kWidth1728;
        m_settings.lengthCode = m_caps.lengthCode == T30::kLengthUnlimited || m_caps.lengthCode == T30::kLengthB4
                                    ? m_caps.lengthCode
                                    : T30::kLengthA4;
        m_settings.scanTimeMs = T30::ScanTimeMs(m_caps.scanCode, m_settings.fine);
        m_settings.ecm = m_options.ecm && m_caps.ecm;
        m_settings.ecmSmallFrames = m_settings.ecm && m_options.ecmSmallFrames;
        m_report.fine = m_settings.fine;
        m_report.ecm = m_settings.ecm;
        if (m_options.ecm && !m_caps.ecm) m_link.Tell("the remote has no error correction mode: pages go without it");
        if (m_settings.ecm)
            m_link.Tell("error correction mode: " + std::to_string(T30::EcmFrameOctets(m_settings)) +
                        "-octet frames, " +
                        (ModemFramesHdlcAtImageRates(m_link.HdlcModulations()) ? "the modem's own HDLC"
                                                                               : "HDLC framed here and sent as data") +
                        " (the modem's +FTH=? gives " +
                        (m_link.HdlcModulations().empty() ? std::string("nothing") : m_link.HdlcModulations()) + ")");
        ChooseCoding();
        return {};
    }

    // Of the codings both sides have within the cap (MMR only under ECM, MR with or without, MH
    // always), the one the pages are smallest in.
    void ChooseCoding() {
        const PageCoding cap = m_options.maxCoding;
        const bool mr = cap != PageCoding::Mh && m_caps.twoDimensional;
        const bool mmr = cap == PageCoding::Mmr && m_caps.mmr && m_settings.ecm;
        m_coding = SmallestCoding(m_sizes, mr, mmr);
        const PageCoding best = mmr ? PageCoding::Mmr : mr ? PageCoding::Mr : PageCoding::Mh;
        if (m_coding != best)
            m_link.Tell(std::string("the pages are smaller in ") + CodingName(m_coding) + " (" +
                        std::to_string(m_sizes.Total(m_coding)) + " bytes) than in " + CodingName(best) + " (" +
                        std::to_string(m_sizes.Total(best)) + ")");
        m_settings.mmr = m_coding == PageCoding::Mmr;
        m_settings.twoDimensional = m_coding == PageCoding::Mr;
        m_report.coding = m_coding;
        m_link.Tell(std::string("pages in ") + CodingName(m_coding));
    }

    // The first rate from index on that both modems and the remote's DIS have.
    bool NextCommonRate(size_t index) {
        const std::vector<T30::SignallingRate>& rates = m_link.Rates();
        while (index < rates.size() && !T30::Supports(m_caps, rates[index])) ++index;
        m_rateIndex = index;
        if (index >= rates.size()) return false;
        m_settings.rate = rates[index];
        return true;
    }

    // TSI and DCS, then TCF, until CFR. FTT falls back a rate; no answer or DIS again repeat, and
    // twice so at one rate fall back too; CRP or a damaged answer repeat at the same rate (the
    // row's repeats), then count as no answer.
    StepResult Train() {
        unsigned unansweredAtRate = 0, garbledAtRate = 0;
        for (unsigned tries = 0;; ++tries) {
            // No new attempt once the session's time is up: its commands have waits of their own.
            if (m_link.Expired()) return Stop(SessionOutcome::Failed, "training not finished");
            if (tries == T30Rules::kTraining.tries)
                return Stop(SessionOutcome::Failed, "no CFR to DCS and training (" + std::to_string(tries) + " times)");
            Exchange answer;
            StepResult step = TrainOnce(answer);
            if (!step.ok) return step;
            const uint8_t kind = answer.received ? answer.frame.Kind() : 0;
            if (kind == T30::kCfr) {
                m_report.bitsPerSecond = m_settings.rate.bitsPerSecond;
                return {};
            }
            if (kind == T30::kDcn) return Stop(SessionOutcome::Refused, "the remote hung up in phase B (DCN)");
            if (kind == T30::kFtt) {
                m_link.Tell("FTT at " + RateText(m_settings.rate));
                if (!NextCommonRate(m_rateIndex + 1))
                    return Stop(SessionOutcome::Refused, "training failed at every rate in common");
                unansweredAtRate = garbledAtRate = 0;
                continue;
            }
            m_link.Tell(std::string("no CFR at ") + RateText(m_settings.rate) + " (" +
                        (answer.received  ? T30::FcfName(kind)
                         : answer.damaged ? "a damaged answer"
                                          : "no answer") +
                        ")");
            // CRP or an answer heard damaged says the V.21 frames were hit, not the rate: the same
            // DCS and training go again.
            const bool garbled = answer.damaged || kind == T30::kCrp;
            if (garbled && garbledAtRate++ < T30Rules::kTraining.repeats) continue;
            if (++unansweredAtRate == T30Rules::kTrainingsPerRate) {
                unansweredAtRate = garbledAtRate = 0;
                const size_t index = m_rateIndex;
                if (!NextCommonRate(index + 1)) NextCommonRate(index);  // the slowest in common already
            }
        }
    }

    // One try: TSI and DCS, TCF, and the answer within T4 (a damaged one ends the wait).
    StepResult TrainOnce(Exchange& answer) {
        m_link.Tell("training at " + RateText(m_settings.rate) + (m_settings.fine ? ", fine" : ", standard"));
        std::vector<Frame> frames = {
            T30::BuildFrame(T30::kTsi | T30::kXBit, T30::EncodeStationId(m_options.localId), false),
            T30::BuildFrame(T30::kDcs | T30::kXBit, T30::BuildDcsFif(m_settings), true)};
        if (SendFrameSet(m_link, frames) != ModemResult::Ok) return Stop(SessionOutcome::Failed, "DCS not sent");
        m_modem.Command("+FTS=" + std::to_string(T30Rules::kTurnaroundTens), T30Rules::kTraining.timerMs);
        std::vector<uint8_t> zeros(m_settings.rate.bitsPerSecond / 8 * T30Rules::kTcfMs / 1000, 0);
        m_link.Phase().OnData();
        if (m_modem.SendData(TrainingModulation(m_settings.rate), m_settings.rate.bitsPerSecond, zeros) !=
            ModemResult::Ok)
            return Stop(SessionOutcome::Failed, "training check (TCF) not sent");
        answer = ReceiveFrameSet(m_link, FrameWait{T30Rules::kTraining.timerMs, AtDamagedFinal::Return});
        if (answer.lost) return Stop(SessionOutcome::Failed, answer.ended + " in training");
        return {};
    }

    StepResult SendPages() {
        const size_t count = m_pages.size();
        m_report.pagesTotal = static_cast<unsigned>(count);
        unsigned resends = 0, troubled = 0;
        for (size_t index = 0; index < count;) {
            if (m_settings.ecm) {
                StepResult step = SendEcmPage(index, index + 1 == count);
                if (!step.ok) return step;
                ++index;
                continue;
            }
            if (m_link.Expired())
                return Stop(SessionOutcome::Failed, "page " + std::to_string(index + 1) + " not sent");
            StepResult step = SendPageData(index);
            if (!step.ok) return step;
            const bool last = index + 1 == count;
            uint8_t response = 0;
            step = PostPageCommand(last ? T30::kEop : T30::kMps, response);
            if (!step.ok) return step;
            const unsigned number = static_cast<unsigned>(index + 1);
            const std::string which = "page " + std::to_string(number) + "/" + std::to_string(count);
            if (response == T30::kDcn) return Stop(SessionOutcome::Failed, "the remote hung up after " + which);
            const bool kept = response == T30::kMcf || response == T30::kPip || response == T30::kRtp;
            if (response != T30::kMcf && response != T30::kPip) m_report.pageEvents.push_back({number, response});
            // RTP and RTN say the line is marginal: train again, one rate lower once it keeps happening.
            troubled = response == T30::kMcf || response == T30::kPip ? 0 : troubled + 1;
            if (kept) {
                ++m_report.pagesConfirmed;
                m_link.Tell(which + " confirmed (" + T30::FcfName(response) + ")");
                ++index;
                resends = 0;
                if (response == T30::kRtp && !last && !(step = Retrain(troubled)).ok) return step;
                continue;
            }
            if (++resends > T30Rules::kMaxResends)
                return Stop(SessionOutcome::PagesRefused, which + " refused (" + T30::FcfName(response) + ") " +
                                                              std::to_string(resends) + " times: not sent again");
            m_link.Tell(which + ": " + T30::FcfName(response) + ", retraining and sending it again");
            if (!(step = Retrain(troubled)).ok) return step;
        }
        if (!m_givenUp.empty()) return Stop(SessionOutcome::PagesRefused, m_givenUp + " not confirmed: given up (EOR)");
        return {};
    }

    // The page's bytes in error correction mode: no fill, no minimum line time.
    StepResult SendEcmPage(size_t index, bool last) {
        const std::string which = "page " + std::to_string(index + 1) + "/" + std::to_string(m_pages.size());
        const std::vector<uint8_t>& data = CodedData(index, 0);
        m_link.ArmPageLimit(static_cast<unsigned>(index + 1), data.size(), m_settings.rate.bitsPerSecond);
        m_link.Tell(which + ": " + std::to_string(m_pages[index].height) + " lines, " + std::to_string(data.size()) +
                    " bytes at " + RateText(m_settings.rate) + ", ECM " +
                    std::to_string(T30::EcmFrameOctets(m_settings)) + "-octet frames");
        EcmSendLine line{m_link, m_settings, m_caps, m_report};
        bool confirmed = false;
        StepResult step =
            Fax::SendEcmPage(line, data, static_cast<unsigned>(index), last ? T30::kEop : T30::kMps, confirmed);
        if (!step.ok) return step;
        if (!confirmed) {
            m_report.pageEvents.push_back({static_cast<unsigned>(index + 1), T30::kEor});
            m_givenUp += (m_givenUp.empty() ? "page " : ", page ") + std::to_string(index + 1);
            m_link.Tell(which + " not confirmed (a block given up, EOR)");
            return {};
        }
        ++m_report.pagesConfirmed;
        m_link.Tell(which + " confirmed (MCF, ECM)");
        return {};
    }

    // Training again after RTP or RTN; after T30Rules::kStepDownAfter troubled pages in a row at one rate,
    // at the next lower rate both sides have (when there is one).
    StepResult Retrain(unsigned& troubled) {
        if (troubled >= T30Rules::kStepDownAfter) {
            const size_t index = m_rateIndex;
            const std::string before = RateText(m_settings.rate);
            if (NextCommonRate(index + 1)) {
                m_link.Tell("the line is marginal at " + before + ": stepping down");
                troubled = 0;
            } else {
                m_rateIndex = index;  // the lowest rate in common already
            }
        }
        return Train();
    }

    StepResult SendPageData(size_t index) {
        const PageImage& page = m_pages[index];
        const unsigned minBits = m_settings.rate.bitsPerSecond * m_settings.scanTimeMs / 1000;
        const std::vector<uint8_t>& data = CodedData(index, minBits);
        m_link.ArmPageLimit(static_cast<unsigned>(index + 1), data.size(), m_settings.rate.bitsPerSecond);
        m_link.Tell("page " + std::to_string(index + 1) + "/" + std::to_string(m_pages.size()) + ": " +
                    std::to_string(page.height) + " lines, " + std::to_string(data.size()) + " bytes at " +
                    RateText(m_settings.rate));
        m_link.Phase().OnData();
        ModemResult result = m_modem.SendData(PageModulation(m_settings.rate), m_settings.rate.bitsPerSecond, data);
        if (result != ModemResult::Ok)
            return Stop(SessionOutcome::Failed, std::string("page data not sent (") + ResultName(result) + ")");
        return {};
    }

    // MPS or EOP by its row, and the answer's kind.
    StepResult PostPageCommand(uint8_t command, uint8_t& response) {
        Exchange answer;
        StepResult step =
            AskCommand(m_link, T30Rules::kPostPage, {T30::BuildFrame(command | T30::kXBit, {}, true)}, true, answer);
        if (!step.ok) return step;
        response = answer.frame.Kind();
        return {};
    }

    // The page's data in the session's coding for a minimum line length, coded again only when
    // that, the coding or the page changed.
    const std::vector<uint8_t>& CodedData(size_t index, unsigned minBits) {
        CodedPage& coded = m_coded[index];
        const PageImage& page = m_pages[index];
        if (!coded.valid || coded.minBits != minBits || coded.coding != m_coding || coded.fine != page.fine ||
            coded.height != page.height) {
            EncodeSettings settings;
            settings.coding = m_coding;
            settings.minBitsPerLine = minBits;
            coded.data = EncodePage(page, settings);
            coded.coding = m_coding;
            coded.minBits = minBits;
            coded.fine = page.fine;
            coded.height = page.height;
            coded.valid = true;
        }
        return coded.data;
    }

    void Disconnect() { SendFrameSet(m_link, {T30::BuildFrame(T30::kDcn | T30::kXBit, {}, true)}); }

    SessionLink& m_link;
    ClassOneModem& m_modem;
    const SendOptions& m_options;
    SessionReport& m_report;
    T30::Capabilities m_caps;
    T30::Settings m_settings;
    size_t m_rateIndex = 0;
    PageCoding m_coding = PageCoding::Mh;
    CodingSizes m_sizes;  // the pages in each coding, measured before dialling
    std::vector<PageImage> m_pages;
    struct CodedPage {
        bool valid = false;
        PageCoding coding = PageCoding::Mh;
        unsigned minBits = 0;
        bool fine = false;
        unsigned height = 0;
        std::vector<uint8_t> data;
    };
    std::vector<CodedPage> m_coded;
    std::string m_givenUp;  // the pages a block of which was given up (EOR), named
};

}  // namespace

SessionReport RunSendSession(const BulkExports& bulk, const SendOptions& options, const ProgressSink& progress) {
    SessionReport report;
    report.pagesTotal = static_cast<unsigned>(options.pages.size());
    return RunSide<Sender>(bulk, options, progress, report);
}

}  // namespace Fax
