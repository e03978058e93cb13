// The command rules of a session, one row per command or response that goes or is awaited:
// its timer, how often it goes without an answer, how often again when the far end heard it
// damaged (CRP) or answered it damaged, and what the far end's repeat of a command gets.
// One exchange function runs a row for the side that sends the command (AskCommand), one for
// the side that awaits it (AwaitCommand).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "fax/session/FrameExchange.h"
#include "fax/session/SessionLink.h"
#include "fax/t30/Frame.h"

namespace Fax {

// What a side does with a final frame heard damaged.
enum class OnDamaged {
    SendAgain,    // the command goes again at once: the far end still listens for it
    AskAgain,     // CRP goes, at once, so the far end sends its command again
    ListenAgain,  // the wait starts again from the carrier: the far end repeats after its own timer
};

struct CommandRule {
    const char* name;    // the command, or what is awaited
    const char* clause;  // where T.30 sets the rule
    uint32_t timerMs;    // the wait for the answer (or for the command)
    uint32_t againMs;    // the wait from a carrier heard without a good final frame
    unsigned tries;      // sendings that bring no answer (awaiting: the waits started again from a carrier)
    unsigned repeats;    // further sendings on CRP or a damaged answer (or CRPs sent)
    OnDamaged damaged;
    bool caller;  // the calling side runs the row (its frames carry the X bit)
};

namespace T30Rules {

// Sending.
extern const CommandRule kDisAwaited;           // the caller's wait for DIS (and NSF, CSI)
extern const CommandRule kTraining;             // TSI, DCS and TCF: CFR or FTT
extern const CommandRule kPostPage;             // MPS, EOP, EOM without ECM: MCF, RTP, RTN, PIP, PIN
extern const CommandRule kPartialPage;          // PPS-x: MCF, PPR, RNR
extern const CommandRule kReceiveReady;         // RR after RNR: the answer to the last PPS
extern const CommandRule kContinueToCorrect;    // CTC: CTR
extern const CommandRule kEndOfRetransmission;  // EOR-x: ERR
// Answering.
extern const CommandRule kDcsAwaited;         // DCS after DIS; DIS goes again when the timer passes
extern const CommandRule kDcsAwaitedOnce;     // the same once a DCS heard damaged was waited for in this phase B
extern const CommandRule kDcsAgain;           // DCS after FTT, RTN or RTP: no DIS goes again
extern const CommandRule kPostPageAwaited;    // the command after page data, without ECM
extern const CommandRule kEcmCommandAwaited;  // PPS, CTC, EOR, RR after a block
extern const CommandRule kLastCommand;        // after the last response: its command again, or DCN

constexpr uint32_t kT1 = 35000;              // T.30 5.4.3: calling or answering, time to find the other fax machine
constexpr uint32_t kT5 = 60000;              // T.30 Annex A: a receiver may stay not ready (RNR) this long
constexpr unsigned kDcsAgainWaits = 3;       // waits of T2 for DCS after RTN (or FTT, RTP) before giving up
constexpr unsigned kTrainingsAnswered = 12;  // trainings answered FTT in one phase B: six rates, twice each
constexpr unsigned kTrainingsPerRate = 2;    // trainings with no answer (or DIS again) before the next rate down
constexpr unsigned kMaxResends = 2;          // T.30 5.3.2: a page refused (RTN) goes again at most this often
constexpr unsigned kStepDownAfter = 2;       // pages in a row answered RTP or RTN before a lower rate
// ECM receiving (T.30 Annex A): after a response that page data should follow, the data's
// carrier is there (CONNECT) after the turnaround and the training: V.17's and V.29's short
// training take about 0.3 s, V.27ter's and V.17's long one up to 1.4 s. A caller that did not
// hear the response asks again after T4 (3 s) from the end of its command, and the response
// itself takes 1-2 s of that: sent again at once, it reaches the caller while it still listens.
constexpr uint32_t kDataStartMs = 1200;
constexpr uint32_t kSlowDataStartMs = 2000;
constexpr unsigned kResponseRepeats = 2;  // times the response goes again for want of data
constexpr uint32_t kTcfMs = 1500;         // T.30 5.3.2: the training check, 1.5 s of zeros
// Turnaround: 75 ms between the end of one side's signal and the start of the other's,
// kept by the modem (+FRS/+FTS count 10 ms units).
constexpr unsigned kTurnaroundTens = 7;

}  // namespace T30Rules

// The command (frames, the last one final) until an answer: sent again when the row's timer
// passes with nothing (tries), at once after CRP or a damaged answer (repeats, when the row
// says SendAgain). afterSending: this side sent last (page data, training). A damaged final
// frame the filter accepts is an answer too. Fails with "no answer to X" or "no usable answer
// to X (...)" naming the command, or the line's end.
StepResult AskCommand(SessionLink& link, const CommandRule& rule, const std::vector<T30::Frame>& command,
                      bool afterSending, Exchange& answer, AnswerFilter accepts = nullptr);

// The far end's command within the row's timer: a carrier heard with no good final frame
// starts the wait again (againMs, at most tries times); a final frame heard damaged is answered
// CRP as the row says (repeats), then only listened for. connected: the modem has just said
// CONNECT and the first frame's octets follow.
Exchange AwaitCommand(SessionLink& link, const CommandRule& rule, bool connected = false,
                      AnswerFilter accepts = nullptr);

}  // namespace Fax
