#include "fax/session/EcmSending.h"

#include <string>

#include "fax/capture/PerformanceClock.h"
#include "fax/ecm/BlockSending.h"
#include "fax/ecm/PartialPages.h"
#include "fax/session/EcmBlockLine.h"
#include "fax/modem/ModulationCodes.h"
#include "fax/session/FrameExchange.h"
#include "fax/session/T30Rules.h"
#include "fax/t30/EcmFields.h"
#include "fax/t30/FrameDescription.h"

namespace Fax {

namespace {

using T30::Frame;

// A damaged final frame that names PPR and carries at least this much of a frame map is a PPR:
// the receiver's other answers to PPS are three octets. (The map itself is not trusted.)
constexpr size_t kDamagedPprFif = T30::FrameMap::kOctets / 2;

// An answer to PPS, RR or CTC: any good frame but CRP, and a PPR heard damaged, for the
// receiver listens for frames at that point, not for the command.
bool IsPpsAnswer(const T30::Frame& frame, bool damaged) {
    return !damaged || (frame.Kind() == T30::kPpr && frame.FifSize() >= kDamagedPprFif);
}

// The next rate below the current one that both modems and the remote have.
bool SlowerRate(const EcmSendLine& line, T30::SignallingRate& slower) {
    const std::vector<T30::SignallingRate>& rates = line.link.Rates();
    bool below = false;
    for (const T30::SignallingRate& rate : rates) {
        if (below && T30::Supports(line.remote, rate)) {
            slower = rate;
            return true;
        }
        below = below || rate == line.settings.rate;
    }
    return false;
}

// The command by its row, and while the receiver says RNR, RR until it answers otherwise (T5).
StepResult AskPastNotReady(SessionLink& link, const CommandRule& rule, const Frame& command, bool afterSending,
                           Exchange& answer) {
    StepResult step = AskCommand(link, rule, {command}, afterSending, answer, IsPpsAnswer);
    const uint64_t start = PerformanceMicroseconds();
    while (step.ok && answer.received && answer.frame.Kind() == T30::kRnr) {
        if (MillisecondsSince(start) >= T30Rules::kT5)
            return Stop(SessionOutcome::Failed,
                        "the receiver stayed not ready (RNR) for " + std::to_string(T30Rules::kT5 / 1000) + " s");
        step = AskCommand(link, T30Rules::kReceiveReady, {T30::BuildFrame(T30::kRr | T30::kXBit, {}, true)}, false,
                          answer, IsPpsAnswer);
    }
    return step;
}

class BlockSender {
public:
    BlockSender(EcmSendLine& line, const Ecm::PageBlocks& blocks, unsigned pageCounter, unsigned block, uint8_t command)
        : m_line(line), m_blocks(blocks), m_block(block), m_state(blocks.FramesIn(block)) {
        m_partial.command = command;
        m_partial.page = pageCounter;
        m_partial.block = block;
        m_partial.frames = blocks.FramesIn(block);
    }

    // Ok once the receiver has the block (MCF) or the block was given up (EOR answered ERR).
    StepResult Run() {
        for (;;) {
            StepResult step = SendFrames();
            if (!step.ok) return step;
            Exchange answer;
            step = AskPastNotReady(m_line.link, T30Rules::kPartialPage,
                                   T30::BuildFrame(T30::kPps | T30::kXBit, T30::BuildPpsFif(m_partial, true), true),
                                   true, answer);
            if (!step.ok) return step;
            const uint8_t kind = answer.frame.Kind();
            if (kind == T30::kMcf) return {};
            if (kind == T30::kDcn) return Stop(SessionOutcome::Failed, "the remote hung up during " + Where());
            if (kind != T30::kPpr)
                return Stop(SessionOutcome::Failed, "PPS of " + Where() + " answered with " + T30::FcfName(kind));
            if (!(step = AnswerPpr(answer.frame, answer.damaged)).ok || m_givenUp) return step;
        }
    }

    bool GivenUp() const { return m_givenUp; }

private:
    std::string Where() const {
        return "page " + std::to_string(m_partial.page + 1) + ", block " + std::to_string(m_block);
    }

    StepResult SendFrames() {
        const T30::SignallingRate& rate = m_line.settings.rate;
        const unsigned modulation = m_line.longTrainingNext ? TrainingModulation(rate) : PageModulation(rate);
        m_line.longTrainingNext = false;
        m_line.link.Phase().OnData();
        ModemResult result =
            SendEcmBlock(m_line.link, modulation, rate.bitsPerSecond, m_blocks, m_block, m_state.Pending());
        if (result != ModemResult::Ok)
            return Stop(SessionOutcome::Failed, "frames of " + Where() + " not sent (" + ResultName(result) + ")");
        return {};
    }

    // A PPR heard damaged asks for the whole block.
    StepResult AnswerPpr(const Frame& ppr, bool damaged) {
        T30::FrameMap asked;
        if (!damaged) T30::FrameMap::FromFif(ppr.Fif(), ppr.FifSize(), asked);  // a broken map asks for all frames
        T30::SignallingRate slower{};
        const bool slowerLeft = SlowerRate(m_line, slower);
        const Ecm::BlockStep next = m_state.OnPpr(asked, slowerLeft);
        m_line.link.Tell(Where() + ": PPR, " + std::to_string(m_state.Pending().Count()) + " frames again");
        if (next == Ecm::BlockStep::Resend) return {};
        if (next == Ecm::BlockStep::ContinueSlower) return ContinueAt(slower);
        return GiveUp();
    }

    // EOR: the block is given up, ERR lets the page go on (its next block, or the next page).
    StepResult GiveUp() {
        const uint8_t command = m_partial.command == T30::kNullCommand
                                    ? T30::kNullCommand
                                    : static_cast<uint8_t>(m_partial.command | T30::kXBit);
        Exchange answer;
        StepResult step = AskPastNotReady(m_line.link, T30Rules::kEndOfRetransmission,
                                          T30::BuildFrame(T30::kEor | T30::kXBit, {command}, true), false, answer);
        if (!step.ok) return step;
        const std::string given = Where() + " given up after " + std::to_string(Ecm::kPprsBeforeDecision) +
                                  " PPRs at the slowest rate tried (EOR, answered " +
                                  T30::FcfName(answer.frame.Kind()) + ")";
        if (answer.frame.Kind() != T30::kErr) return Stop(SessionOutcome::Failed, given);
        m_line.link.Tell(given);
        m_givenUp = true;
        return {};
    }

    StepResult ContinueAt(const T30::SignallingRate& slower) {
        Exchange answer;
        StepResult step = AskCommand(m_line.link, T30Rules::kContinueToCorrect,
                                     {T30::BuildFrame(T30::kCtc | T30::kXBit, T30::BuildCtcFif(slower), true)}, false,
                                     answer, IsPpsAnswer);
        if (!step.ok) return step;
        if (answer.frame.Kind() != T30::kCtr)
            return Stop(SessionOutcome::Failed, std::string("CTC answered with ") + T30::FcfName(answer.frame.Kind()));
        m_line.settings.rate = slower;
        m_line.report.bitsPerSecond = slower.bitsPerSecond;
        m_line.longTrainingNext = true;
        m_state.Continued();
        m_line.link.Tell(Where() + ": continuing at " + std::to_string(slower.bitsPerSecond) + " bit/s (CTC)");
        return {};
    }

    EcmSendLine& m_line;
    const Ecm::PageBlocks& m_blocks;
    unsigned m_block;
    Ecm::BlockSendState m_state;
    T30::PartialPage m_partial;
    bool m_givenUp = false;
};

}  // namespace

StepResult SendEcmPage(EcmSendLine& line, const std::vector<uint8_t>& page, unsigned pageCounter, uint8_t postPage,
                       bool& confirmed) {
    const Ecm::PageBlocks blocks(page, T30::EcmFrameOctets(line.settings));
    confirmed = true;
    for (unsigned block = 0; block < blocks.Blocks(); ++block) {
        const uint8_t command = block + 1 == blocks.Blocks() ? postPage : T30::kNullCommand;
        BlockSender sender(line, blocks, pageCounter, block, command);
        StepResult step = sender.Run();
        if (!step.ok) return step;
        confirmed = confirmed && !sender.GivenUp();
    }
    return {};
}

}  // namespace Fax
