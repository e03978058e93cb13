#include "fax/session/EcmReceiving.h"

#include <string>

#include "fax/modem/ModulationCodes.h"
#include "fax/session/EcmBlockLine.h"
#include "fax/session/FrameExchange.h"
#include "fax/session/T30Rules.h"
#include "fax/t30/EcmFields.h"
#include "fax/t30/FrameDescription.h"

namespace Fax {

namespace {

constexpr uint32_t kBlockMaxMs = 10u * 60 * 1000;
// The longest FCD frame: address, control, FCF, frame number, 256 octets, FCS.
constexpr size_t kLongestFrame = 4 + T30::kEcmFrameOctets + 2;
// A page's data beyond this is no fax page (about 250 blocks of 256 frames).
constexpr size_t kMaxPageBytes = 16u * 1024 * 1024;

bool IsPostPage(uint8_t command) { return command == T30::kMps || command == T30::kEop || command == T30::kEom; }

}  // namespace

StepResult EcmPageReceiver::ReceiveBlockData() {
    EcmBlockReception reception;
    const unsigned modulation =
        m_longTrainingNext ? TrainingModulation(m_settings.rate) : PageModulation(m_settings.rate);
    ModemResult result = AwaitBlock(modulation, reception);
    if (result == ModemResult::LineLost) return Stop(SessionOutcome::Failed, "line lost in page data");
    if (reception.octets > 0) {
        m_longTrainingNext = false;
        m_link.Phase().OnData();
    }
    const unsigned before = m_block.Received();
    for (const T30::Frame& frame : reception.frames) m_block.Take(frame);
    if (reception.octets > 0)
        m_link.Tell("ECM data: " + std::to_string(reception.octets) + " bytes, " +
                    std::to_string(m_block.Received() - before) + " new frames, " +
                    std::to_string(reception.badFrames) + " with a bad FCS");
    return {};
}

ModemResult EcmPageReceiver::AwaitBlock(unsigned modulation, EcmBlockReception& reception) {
    for (unsigned repeats = 0;; ++repeats) {
        const bool mayRepeat = m_last.DataDue() && repeats < T30Rules::kResponseRepeats;
        const bool slowStart = m_longTrainingNext || m_settings.rate.modulation == T30::Modulation::V27ter;
        const uint32_t carrierWait = !mayRepeat  ? T30Rules::kEcmCommandAwaited.timerMs
                                     : slowStart ? T30Rules::kSlowDataStartMs
                                                 : T30Rules::kDataStartMs;
        ModemResult result = ReceiveEcmBlock(m_link, modulation, m_link.Allow(carrierWait), m_link.Allow(kBlockMaxMs),
                                             kLongestFrame, reception);
        if (result != ModemResult::TimedOut || reception.octets > 0 || !mayRepeat || m_link.Expired()) {
            m_last.DataCame();
            return result;
        }
        m_link.Tell("no page data after " + T30::DescribeFrame(m_last.Frame()) + ": sent again");
        result = SendFrameSet(m_link, {m_last.Frame()});
        if (result != ModemResult::Ok) return result;
    }
}

ModemResult EcmPageReceiver::SendResponse(const T30::Frame& response, uint8_t command) {
    m_last.Set(response, command);
    return SendFrameSet(m_link, {response});
}

StepResult EcmPageReceiver::Answer(const T30::Frame& response, uint8_t command) {
    if (SendResponse(response, command) != ModemResult::Ok)
        return Stop(SessionOutcome::Failed, T30::DescribeFrame(response) + " not sent");
    return {};
}

ModemResult EcmPageReceiver::Confirm() { return SendResponse(T30::BuildFrame(T30::kMcf, {}, true), T30::kPps); }

StepResult EcmPageReceiver::ReceivePage(EcmReceivedPage& page) {
    page = EcmReceivedPage();
    m_block.SetFrameOctets(T30::EcmFrameOctets(m_settings));
    m_block.Clear();
    m_blockFrames = 0;
    for (;;) {
        StepResult step = ReceiveBlockData();
        if (!step.ok) return step;
        Exchange command = AwaitCommand(m_link, T30Rules::kEcmCommandAwaited);
        if (command.lost) return Stop(SessionOutcome::Failed, command.ended + " after ECM page data");
        if (!command.received) return Stop(SessionOutcome::Failed, "no command after ECM page data");
        const T30::Frame& frame = command.frame;
        const uint8_t kind = frame.Kind();
        if (kind == T30::kDcn) return Stop(SessionOutcome::Failed, "the caller hung up during a page");
        if (kind == T30::kDcs) {
            page.end = EcmReceivedPage::End::NewTraining;
            page.command = frame;
            return {};
        }
        if (kind == T30::kRr || kind == T30::kCrp) {
            // RR asks for the answer to the last PPS, CRP for our last response (heard damaged).
            if (m_last.Sent() && !(step = Answer(m_last.Frame(), m_last.Answered())).ok) return step;
            continue;
        }
        if (kind == T30::kCtc) {
            T30::SignallingRate rate{};
            if (!T30::ParseCtcFif(frame.Fif(), frame.FifSize(), rate))
                return Stop(SessionOutcome::Failed, "a CTC without a rate: " + T30::DescribeFrame(frame));
            m_settings.rate = rate;
            m_longTrainingNext = true;
            m_link.Tell("continuing at " + std::to_string(rate.bitsPerSecond) + " bit/s (CTC)");
            if (!(step = Answer(T30::BuildFrame(T30::kCtr, {}, true), kind)).ok) return step;
            continue;
        }
        if (kind == T30::kEor) {
            page.end = EcmReceivedPage::End::GivenUp;
            page.postPage = frame.FifSize() > 0 && frame.Fif()[0] != T30::kNullCommand ? T30::FcfKind(frame.Fif()[0])
                                                                                       : T30::kNullCommand;
            if (!(step = Answer(T30::BuildFrame(T30::kErr, {}, true), kind)).ok) return step;
            if (IsPostPage(page.postPage)) return {};
            m_block.Clear();  // the caller goes on with the page's next block
            m_blockFrames = 0;
            page.bytes.clear();
            continue;
        }
        T30::PartialPage partial;
        if (kind != T30::kPps || !T30::ParsePpsFif(frame.Fif(), frame.FifSize(), partial)) continue;
        if (m_block.Received() == 0 && m_haveConfirmed && partial.page == m_confirmedPage &&
            partial.block == m_confirmedBlock) {
            // Our MCF was lost: the caller asks again for a block already kept.
            if (!(step = Answer(T30::BuildFrame(T30::kMcf, {}, true), kind)).ok) return step;
            continue;
        }
        if (partial.frames > m_blockFrames) m_blockFrames = partial.frames;
        const T30::FrameMap missing = m_block.Missing(m_blockFrames);
        if (!missing.Empty()) {
            m_link.Tell("PPR: " + missing.Describe());
            if (!(step = Answer(T30::BuildFrame(T30::kPpr, missing.Fif(), true), kind)).ok) return step;
            continue;
        }
        m_block.AppendTo(page.bytes, m_blockFrames);
        m_block.Clear();
        m_blockFrames = 0;
        m_haveConfirmed = true;
        m_confirmedPage = partial.page;
        m_confirmedBlock = partial.block;
        if (page.bytes.size() > kMaxPageBytes) return Stop(SessionOutcome::Failed, "an ECM page of more than 16 MB");
        if (IsPostPage(partial.command)) {
            page.postPage = partial.command;
            // A page with a block given up is answered here; a whole one the caller decodes, then confirms.
            if (page.end == EcmReceivedPage::End::GivenUp &&
                !(step = Answer(T30::BuildFrame(T30::kMcf, {}, true), kind)).ok)
                return step;
            return {};
        }
        if (!(step = Answer(T30::BuildFrame(T30::kMcf, {}, true), kind)).ok) return step;
    }
}

}  // namespace Fax
