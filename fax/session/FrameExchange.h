// The frame steps both sides of a session take: a set of frames sent after the line has
// turned around, and the next command or response read within a T.30 timer.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "fax/modem/ClassOneModem.h"
#include "fax/session/SessionLink.h"
#include "fax/t30/Frame.h"

namespace Fax {

struct Exchange {
    bool received = false;           // a good final frame came
    bool damaged = false;            // a final frame came with a bad FCS (AtDamagedFinal::Return only)
    bool lost = false;               // the line went, or the call ended
    bool heardDamaged = false;       // AwaitCommand: a final frame heard damaged was waited past (or asked for again)
    std::string ended;               // then why, as "the call ended (...)" or "the channel to the modem failed"
    T30::Frame frame;                // the final frame
    std::vector<T30::Frame> before;  // the good frames of its set ahead of it (CSI, TSI, NSF, ...)
};

// What a final frame with a bad FCS does: listen on for the set to come again, or end the
// exchange as damaged, for a side that answers it at once (the command again, or CRP) while
// the far end still listens.
enum class AtDamagedFinal { ListenOn, Return };

// Which final frames end an exchange (damaged: heard with a bad FCS, AtDamagedFinal::Return
// only); good ones it refuses are listened past. None given: every final frame does.
using AnswerFilter = bool (*)(const T30::Frame& frame, bool damaged);

// How an exchange waits: timeoutMs in all, or againMs from each carrier heard without a good
// frame (at most restarts times): the far end repeats its frames after a timer of its own.
struct FrameWait {
    uint32_t timeoutMs = 0;
    AtDamagedFinal damaged = AtDamagedFinal::ListenOn;
    unsigned restarts = 0;
    uint32_t againMs = 0;
    AnswerFilter accepts = nullptr;
};

// Reads frames until a good final one or until the wait has passed without one; when
// connected, the modem has just said CONNECT and the first frame's octets follow. A modem that
// answers AT+FRH=3 with NO CARRIER or ERROR twice in a row has no call any more: the exchange
// ends there as lost. A modem that hears another carrier (+FCERROR) is asked again once the
// line has been silent, not at once.
Exchange ReceiveFrameSet(SessionLink& link, const FrameWait& wait, bool connected = false);
// Waits for the line to be quiet the turnaround time, then sends the frames in one carrier.
ModemResult SendFrameSet(SessionLink& link, const std::vector<T30::Frame>& frames);
// The same, for a side that has sent last (after page data or training): its own silence.
ModemResult SendFrameSetAfterSending(SessionLink& link, const std::vector<T30::Frame>& frames);
// The answerer's first frames, in the carrier ATA started.
ModemResult SendFirstFrameSet(SessionLink& link, const std::vector<T30::Frame>& frames);

}  // namespace Fax
