#include "fax/session/FrameExchange.h"

#include <string>

#include "fax/capture/PerformanceClock.h"
#include "fax/session/T30Rules.h"
#include "fax/t30/FrameDescription.h"

namespace Fax {

namespace {

constexpr uint32_t kFrameAfterConnectMs = 5000;
constexpr uint32_t kSilenceMs = 3000;  // +FRS/+FTS answer within this
// NO CARRIER or ERROR in answer to AT+FRH=3 this often in a row: the modem is on hook.
constexpr unsigned kRefusalsOfACall = 2;

const std::string kTurnaround = std::to_string(T30Rules::kTurnaroundTens);

// Each frame in the progress output with the phase it goes or comes in.
void TellFrame(SessionLink& link, const char* way, const T30::Frame& frame) {
    link.Phase().OnFrame(frame);
    link.Tell("phase " + link.Phase().Name() + ", " + way + " " + T30::DescribeFrame(frame));
}

ModemResult SendFrames(SessionLink& link, const std::vector<T30::Frame>& frames, bool startCarrier = true) {
    for (const T30::Frame& frame : frames) TellFrame(link, "sent", frame);
    return link.Modem().SendFrames(frames, startCarrier);
}

}  // namespace

Exchange ReceiveFrameSet(SessionLink& link, const FrameWait& wait, bool connected) {
    Exchange exchange;
    uint32_t timeoutMs = wait.timeoutMs;
    unsigned restarts = wait.restarts;
    ClassOneModem& modem = link.Modem();
    uint64_t start = PerformanceMicroseconds();
    std::string refusals;  // the answers without CONNECT, in a row
    unsigned refused = 0;
    for (;;) {
        uint64_t spent = MillisecondsSince(start);
        uint32_t left = link.Allow(spent >= timeoutMs ? 0 : static_cast<uint32_t>(timeoutMs - spent));
        if (left == 0 && !connected) return exchange;
        ReceivedFrame received;
        ModemResult result = connected ? modem.ReadFrameAfterConnect(kFrameAfterConnectMs, received)
                                       : modem.ReceiveFrame(left, received);
        const bool answeredWithoutCarrier = !connected && !received.connected;
        connected = false;
        if (result == ModemResult::LineLost) {
            exchange.lost = true;
            exchange.ended = "the channel to the modem failed";
            return exchange;
        }
        if (answeredWithoutCarrier && (result == ModemResult::NoCarrier || result == ModemResult::Error)) {
            refusals += (refused == 0 ? "" : ", then ") + std::string(ResultName(result));
            if (++refused >= kRefusalsOfACall) {
                exchange.lost = true;
                exchange.ended = "the call ended (the modem answered AT+FRH=3 with " + refusals + ")";
                return exchange;
            }
            continue;
        }
        refused = 0;
        refusals.clear();
        if (answeredWithoutCarrier && result == ModemResult::FcError) {
            // Another carrier is on the line (page data, training): wait for it to end.
            if (modem.Command("+FRS=" + kTurnaround, link.Allow(kSilenceMs)) == ModemResult::TimedOut) modem.Abort();
            continue;
        }
        if (result == ModemResult::Ok && !received.fcsOk && received.frame.IsFinal())
            link.Tell("phase " + link.Phase().Name() + ", received a frame with a bad FCS");
        if (result == ModemResult::Ok && !received.fcsOk && wait.damaged == AtDamagedFinal::Return &&
            received.frame.IsFinal() && (wait.accepts == nullptr || wait.accepts(received.frame, true))) {
            exchange.damaged = true;
            exchange.frame = received.frame;
            return exchange;
        }
        // A carrier heard without a good frame: the wait starts again from here, for the far
        // end repeats its frames after a timer of its own.
        if (received.connected && (result != ModemResult::Ok || !received.fcsOk) && restarts > 0) {
            --restarts;
            start = PerformanceMicroseconds();
            timeoutMs = wait.againMs;
        }
        if (result != ModemResult::Ok || !received.fcsOk) continue;
        TellFrame(link, "received", received.frame);
        if (!received.frame.IsFinal()) {
            exchange.before.push_back(received.frame);
            continue;
        }
        if (wait.accepts != nullptr && !wait.accepts(received.frame, false)) {
            exchange.before.clear();
            continue;
        }
        exchange.received = true;
        exchange.frame = received.frame;
        return exchange;
    }
}

ModemResult SendFrameSet(SessionLink& link, const std::vector<T30::Frame>& frames) {
    link.Modem().Command("+FRS=" + kTurnaround, kSilenceMs);
    return SendFrames(link, frames);
}

ModemResult SendFrameSetAfterSending(SessionLink& link, const std::vector<T30::Frame>& frames) {
    link.Modem().Command("+FTS=" + kTurnaround, kSilenceMs);
    return SendFrames(link, frames);
}

ModemResult SendFirstFrameSet(SessionLink& link, const std::vector<T30::Frame>& frames) {
    return SendFrames(link, frames, false);
}

}  // namespace Fax
