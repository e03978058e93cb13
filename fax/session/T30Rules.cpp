#include "fax/session/T30Rules.h"

#include "fax/t30/FrameControl.h"
#include "fax/t30/FrameDescription.h"

namespace Fax {

namespace {

constexpr uint32_t kT2 = 6000;  // T.30 5.4.3: waiting for a command (or page data) from the other side
constexpr uint32_t kT4 = 3000;  // T.30 5.4.3: waiting for a response before the command goes again
constexpr unsigned kTries = 3;  // T.30 Figure 5-2: a command goes at most three times without an answer
// ... and this often more when the far end heard it damaged (CRP) or answered it damaged: a
// line that carries both ways, if badly.
constexpr unsigned kRepeats = 3;
constexpr unsigned kTrainingTries = 9;  // trainings in all, every rate tried included

}  // namespace

namespace T30Rules {

// name, clause, timer, the wait again from a damaged carrier, tries, repeats, a damaged final frame, the caller's.
const CommandRule kDisAwaited = {"DIS",    "T.30 5.4.3 (T1), Figure 5-2", kT1, kT1, 0,
                                 kRepeats, OnDamaged::AskAgain,           true};
const CommandRule kTraining = {"DCS",    "T.30 5.3.2, Figure 5-2", kT4, kT4, kTrainingTries,
                               kRepeats, OnDamaged::SendAgain,     true};
const CommandRule kPostPage = {
    "post-page command", "T.30 5.3.2, Figure 5-2", kT4, kT4, kTries, kRepeats, OnDamaged::SendAgain, true};
const CommandRule kPartialPage = {"PPS", "T.30 Annex A", kT4, kT4, kTries, kRepeats, OnDamaged::SendAgain, true};
const CommandRule kReceiveReady = {"RR", "T.30 Annex A (T5)", kT4, kT4, kTries, kRepeats, OnDamaged::SendAgain, true};
const CommandRule kContinueToCorrect = {"CTC", "T.30 Annex A", kT4, kT4, kTries, kRepeats, OnDamaged::SendAgain, true};
const CommandRule kEndOfRetransmission = {"EOR",    "T.30 Annex A",       kT4, kT4, kTries,
                                          kRepeats, OnDamaged::SendAgain, true};
const CommandRule kDcsAwaited = {
    "DCS", "T.30 5.4.3 (T4; T2 once from a DCS heard damaged), Figure 5-2", kT4, kT2, 0, 1, OnDamaged::ListenAgain,
    false};
const CommandRule kDcsAwaitedOnce = {"DCS", "T.30 5.4.3 (T4), Figure 5-2", kT4,  kT4, 0,
                                     0,     OnDamaged::ListenAgain,        false};
const CommandRule kDcsAgain = {"DCS", "T.30 5.4.3 (T2), Figure 5-2", kT2, kT2, 0, 0, OnDamaged::ListenAgain, false};
const CommandRule kPostPageAwaited = {
    "post-page command", "T.30 5.4.3 (T2), Figure 5-2", kT2, kT2, kTries, 0, OnDamaged::ListenAgain, false};
const CommandRule kEcmCommandAwaited = {"command", "T.30 Annex A (T2, CRP)", kT2,  kT2, kTries,
                                        kRepeats,  OnDamaged::AskAgain,      false};
const CommandRule kLastCommand = {"DCN", "T.30 5.4.3 (T2), Figure 5-2", kT2,  kT2, kTries,
                                  0,     OnDamaged::ListenAgain,        false};

}  // namespace T30Rules

StepResult AskCommand(SessionLink& link, const CommandRule& rule, const std::vector<T30::Frame>& command,
                      bool afterSending, Exchange& answer, AnswerFilter accepts) {
    const std::string name = T30::FcfName(command.back().Fcf());
    const FrameWait wait{rule.timerMs,
                         rule.damaged == OnDamaged::SendAgain ? AtDamagedFinal::Return : AtDamagedFinal::ListenOn, 0,
                         rule.againMs, nullptr};
    unsigned silent = 0, garbled = 0;
    for (bool first = true;; first = false) {
        ModemResult sent =
            first && afterSending ? SendFrameSetAfterSending(link, command) : SendFrameSet(link, command);
        if (sent != ModemResult::Ok)
            return Stop(SessionOutcome::Failed, T30::DescribeFrame(command.back()) + " not sent");
        answer = ReceiveFrameSet(link, wait);
        if (answer.lost) return Stop(SessionOutcome::Failed, answer.ended + " waiting for the answer to " + name);
        const bool heard = answer.received || answer.damaged;
        const bool crp = answer.received && answer.frame.Kind() == T30::kCrp;
        if (heard && !crp && (accepts == nullptr ? answer.received : accepts(answer.frame, answer.damaged))) return {};
        if (!heard && ++silent >= rule.tries) return Stop(SessionOutcome::Failed, "no answer to " + name);
        if (heard && ++garbled > rule.repeats)
            return Stop(SessionOutcome::Failed, "no usable answer to " + name + " (CRP or a damaged answer " +
                                                    std::to_string(garbled) + " times)");
    }
}

Exchange AwaitCommand(SessionLink& link, const CommandRule& rule, bool connected, AnswerFilter accepts) {
    bool heardDamaged = false;
    for (unsigned asked = 0;; ++asked) {
        const bool onDamaged = rule.damaged != OnDamaged::SendAgain && asked < rule.repeats;
        const FrameWait wait{asked == 0 ? rule.timerMs : rule.againMs,
                             onDamaged ? AtDamagedFinal::Return : AtDamagedFinal::ListenOn, rule.tries, rule.againMs,
                             accepts};
        Exchange command = ReceiveFrameSet(link, wait, connected);
        connected = false;
        command.heardDamaged = heardDamaged;
        if (!command.damaged) return command;
        heardDamaged = true;
        if (rule.damaged == OnDamaged::ListenAgain) {
            // The far end repeats its command after its own timer (T4): waited for from here.
            link.Tell(std::string("a ") + rule.name + " heard damaged: waiting for it again");
            continue;
        }
        // Nothing of a damaged frame is trusted: only that a command came, which CRP has the
        // far end send again at once, while it still listens for an answer.
        link.Tell(std::string("a ") + rule.name + " heard damaged: CRP");
        if (SendFrameSet(link, {T30::BuildFrame(rule.caller ? T30::kCrp | T30::kXBit : T30::kCrp, {}, true)}) !=
            ModemResult::Ok) {
            command.damaged = false;
            command.lost = true;
            command.ended = "CRP not sent";
            return command;
        }
    }
}

}  // namespace Fax
