// The command side of the modem: AT command lines, result codes, calls.
#include "T31Modem.h"

namespace Devices {

namespace {

const unsigned char kCr = '\r';
const unsigned char kLf = '\n';
const unsigned char kBackspace = 8;
const unsigned long kRingPeriodMs = 6000;  // a ring cadence's period
const char kIdentity[] = "trelwin T.38 fax modem";
const char kClasses[] = "0,1";

struct ResultText {
    const char* verbose;
    const char* numeric;
};
const ResultText kResults[] = {
    {"OK", "0"},    {"CONNECT", "1"}, {"RING", "2"},      {"NO CARRIER", "3"},
    {"ERROR", "4"}, {"BUSY", "7"},    {"NO ANSWER", "8"}, {"+FCERROR", "+F4"},
};

char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Digits at at, stepped over; fallback when there are none.
unsigned long Number(const char*& at, unsigned long fallback) {
    if (!IsDigit(*at)) return fallback;
    unsigned long value = 0;
    while (IsDigit(*at)) {
        if (value < 100000) value = value * 10 + static_cast<unsigned long>(*at - '0');
        ++at;
    }
    return value;
}

bool SameName(const char* a, const char* b) {
    while (*a && *b && *a == *b) ++a, ++b;
    return *a == 0 && *b == 0;
}

}  // namespace

T31Modem::T31Modem(IfpLine& line, CallControl& call, const T31Options& options)
    : m_line(line), m_call(call), m_options(options) {
    m_media.localPort = options.localPort;
    m_media.settings = options.settings;
}

unsigned long T31Modem::FromApplication(const unsigned char* data, unsigned long length, unsigned long nowMs) {
    const unsigned long taken = length < m_input.Free() ? length : m_input.Free();
    m_input.Push(data, taken);
    Tick(nowMs, 0);
    return taken;
}

unsigned long T31Modem::ToApplication(unsigned char* out, unsigned long capacity) {
    return m_output.Pop(out, capacity);
}

void T31Modem::FromLine(const IfpPacket& packet, unsigned long nowMs) { m_signals.OnIfp(packet, nowMs); }

unsigned long T31Modem::Tick(unsigned long nowMs, unsigned long maxMs) {
    m_signals.Tick(nowMs);
    // The application's bytes go to whatever the state is, one at a time, since a byte
    // can change the state (the CR ending a command, DLE ETX ending data).
    while (!m_input.Empty()) {
        const State before = m_state;
        if (m_state == State::Command) {
            unsigned char byte = 0;
            m_input.Pop(&byte, 1);
            TakeCommandByte(byte, nowMs);
        } else if (m_state == State::SendFrames || m_state == State::SendData) {
            if (m_state == State::SendData && m_transmit.Free() < 2) break;
            unsigned char byte = 0;
            m_input.Pop(&byte, 1);
            TakeSendByte(byte, nowMs);
        } else if (m_state == State::WaitCarrier || m_state == State::ReceiveFrame || m_state == State::ReceiveData ||
                   m_state == State::LocalTraining || m_state == State::Silence) {
            m_input.Clear();  // any character ends a reception (T.31 clause 8.3.4)
            AbortReceive();
        } else {
            break;  // AwaitResult: taken once the result is out
        }
        if (m_state == before && m_state != State::Command && m_state != State::SendFrames &&
            m_state != State::SendData) {
            break;
        }
    }
    if (m_state == State::SendData) SendDueData(nowMs);
    if (m_state == State::AwaitResult && static_cast<long>(nowMs - m_dueMs) >= 0) {
        m_state = m_dueResult == Result::Connect ? State::SendFrames : State::Command;
        Say(m_dueResult);
    }
    DeliverSignals(nowMs);
    if (m_inCall) m_call.Moved(m_media.remote);
    if (m_inCall && m_call.Ended()) {
        HangUp();
        Say(Result::NoCarrier);
    }
    if (m_state == State::Command && !m_inCall && m_input.Empty() && static_cast<long>(nowMs - m_nextRingMs) >= 0) {
        m_nextRingMs = nowMs + kRingPeriodMs;
        if (m_call.PollIncoming()) Say(Result::Ring);
    }
    // How long the owner may wait before calling again.
    unsigned long wait = maxMs;
    auto until = [&](unsigned long dueMs) {
        const long left = static_cast<long>(dueMs - nowMs);
        const unsigned long ms = left > 0 ? static_cast<unsigned long>(left) : 0;
        if (ms < wait) wait = ms;
    };
    if (m_state == State::AwaitResult) until(m_dueMs);
    if (m_state == State::SendData || m_state == State::LocalTraining) until(nowMs + 10);
    if ((m_state == State::WaitCarrier || m_state == State::Silence) && m_waitLimited) until(m_waitEndMs);
    if (m_state == State::Command && !m_inCall) until(m_nextRingMs);
    return wait;
}

void T31Modem::TakeCommandByte(unsigned char byte, unsigned long nowMs) {
    if (m_echo) m_output.Push(byte);
    if (byte == kBackspace) {
        if (m_commandLength > 0) --m_commandLength;
        return;
    }
    if (byte == kLf) return;
    if (byte != kCr) {
        if (m_commandLength + 1 < kMaxCommandLine) m_commandLine[m_commandLength++] = static_cast<char>(byte);
        else m_commandOverflow = true;
        return;
    }
    m_commandLine[m_commandLength] = 0;
    const bool overflow = m_commandOverflow;
    m_commandLength = 0;
    m_commandOverflow = false;
    if (overflow) {
        Say(Result::Error);
        return;
    }
    RunCommandLine(nowMs);
}

void T31Modem::RunCommandLine(unsigned long nowMs) {
    const char* at = m_commandLine;
    while (*at == ' ') ++at;
    if (*at == 0) return;  // an empty line is no command
    if (Upper(at[0]) != 'A' || Upper(at[1]) != 'T') {
        Say(Result::Error);
        return;
    }
    at += 2;
    bool lineEnds = false;
    while (*at && !lineEnds) {
        if (*at == ' ' || *at == ';') {
            ++at;
            continue;
        }
        if (!RunCommand(at, nowMs, lineEnds)) {
            Say(Result::Error);
            return;
        }
    }
    if (!lineEnds) Say(Result::Ok);
}

// One command at at, stepped over; false for one this modem does not know. A command that
// answers on its own (a dial, a carrier, a wait) sets lineEnds.
bool T31Modem::RunCommand(const char*& at, unsigned long nowMs, bool& lineEnds) {
    const char letter = Upper(*at++);
    switch (letter) {
        case 'E': m_echo = Number(at, 0) != 0; return true;
        case 'V': m_verbose = Number(at, 0) != 0; return true;
        case 'Q': m_quiet = Number(at, 0) != 0; return true;
        case 'L':
        case 'M':
        case 'X': Number(at, 0); return true;
        case 'Z':
            Number(at, 0);
            Reset();
            return true;
        case 'I':
            Number(at, 0);
            Info(kIdentity);
            return true;
        case 'H':
            Number(at, 0);
            HangUp();
            return true;
        case '&':
            if (!*at) return false;
            if (Upper(*at++) == 'F') Reset();
            Number(at, 0);
            return true;
        case 'S':
            Number(at, 0);
            if (*at == '?') {
                ++at;
                Info("0");
                return true;
            }
            if (*at != '=') return false;
            ++at;
            Number(at, 0);
            return true;
        case 'A':
            lineEnds = true;
            Answer(nowMs);
            return true;
        case 'D': {
            char number[kMaxDialString + 1];
            unsigned length = 0;
            for (; *at && *at != ';'; ++at) {
                if (length < kMaxDialString) number[length++] = *at;
            }
            number[length] = 0;
            lineEnds = true;
            Dial(number, nowMs);
            return true;
        }
        case '+': return RunExtended(at, nowMs, lineEnds);
        default: return false;
    }
}

bool T31Modem::RunExtended(const char*& at, unsigned long nowMs, bool& lineEnds) {
    char name[8];
    unsigned length = 0;
    while ((*at >= 'A' && *at <= 'Z') || (*at >= 'a' && *at <= 'z')) {
        if (length + 1 >= sizeof name) return false;
        name[length++] = Upper(*at++);
    }
    name[length] = 0;
    return RunFaxCommand(name, at, nowMs, lineEnds);
}

bool T31Modem::RunFaxCommand(const char* name, const char*& at, unsigned long nowMs, bool& lineEnds) {
    const bool test = at[0] == '=' && at[1] == '?';
    const bool read = at[0] == '?';
    const bool set = at[0] == '=' && !test;
    at += test ? 2 : (read || set) ? 1 : 0;
    if (SameName(name, "FCLASS")) {
        if (test) Info(kClasses);
        else if (read) Info("1");
        else if (set && Number(at, 99) > 1) return false;
        return test || read || set;
    }
    if (SameName(name, "FAR")) {
        if (test) Info("0,1");
        else if (read) Info(m_adaptiveReceive ? "1" : "0");
        else if (set) m_adaptiveReceive = Number(at, 0) != 0;
        return true;
    }
    const bool transmit = SameName(name, "FTH") || SameName(name, "FTM");
    const bool frames = SameName(name, "FTH") || SameName(name, "FRH");
    if (transmit || SameName(name, "FRH") || SameName(name, "FRM")) {
        if (test) {
            Info(frames ? kHdlcModulationList : kImageModulationList);
            return true;
        }
        if (!set) return false;
        const Modulation* modulation = FindModulation(static_cast<unsigned>(Number(at, 0)));
        if (!modulation || (!frames && modulation->code == kV21Code)) return false;
        lineEnds = true;
        if (transmit && frames) StartSendFrames(*modulation, nowMs);
        else if (transmit) StartSendData(*modulation, nowMs);
        else StartReceive(*modulation, frames, nowMs, 0);
        return true;
    }
    if (SameName(name, "FTS") || SameName(name, "FRS")) {
        if (test) {
            Info("0-255");
            return true;
        }
        if (!set) return false;
        const unsigned long tens = Number(at, 256);
        if (tens > 255) return false;
        lineEnds = true;
        if (SameName(name, "FTS")) {
            if (m_carrierOut) SendIndicator(IfpIndicator::NoSignal);
            m_carrierOut = false;
            SayAt(Result::Ok, nowMs + (m_options.paced ? tens * 10 : 0));
        } else {
            m_state = State::Silence;
            m_waitLimited = true;
            m_waitEndMs = nowMs + tens * 10;
        }
        return true;
    }
    return false;
}

void T31Modem::Dial(const char* number, unsigned long nowMs) {
    if (m_inCall) m_call.HangUp();
    m_media.localPort = m_options.localPort;
    m_media.settings = m_options.settings;
    const CallResult result = m_call.Dial(number, m_media);
    switch (result) {
        case CallResult::Connected: break;
        case CallResult::Busy: Say(Result::Busy); return;
        case CallResult::NoAnswer: Say(Result::NoAnswer); return;
        case CallResult::NoCarrier: Say(Result::NoCarrier); return;
        case CallResult::Error: Say(Result::Error); return;
    }
    m_inCall = true;
    m_signals.Clear();
    m_carrierIn = false;
    SendIndicator(IfpIndicator::Cng);
    // The answering fax machine's V.21 carrier is the dial's CONNECT (T.31 clause 8.3.1).
    const unsigned long kAnswerWaitMs = 45000;
    StartReceive(*FindModulation(kV21Code), true, nowMs, kAnswerWaitMs);
}

void T31Modem::Answer(unsigned long nowMs) {
    m_media.localPort = m_options.localPort;
    m_media.settings = m_options.settings;
    const CallResult result = m_call.Answer(m_media);
    if (result != CallResult::Connected) {
        Say(result == CallResult::Error ? Result::Error : Result::NoCarrier);
        return;
    }
    m_inCall = true;
    m_signals.Clear();
    m_carrierIn = false;
    SendIndicator(IfpIndicator::Ced);
    // After the answer tone the modem sends V.21 flags and takes the first frames.
    StartSendFrames(*FindModulation(kV21Code), nowMs);
}

void T31Modem::HangUp() {
    if (m_inCall) m_call.HangUp();
    if (m_carrierOut) SendIndicator(IfpIndicator::NoSignal);
    m_inCall = false;
    m_carrierOut = false;
    m_carrierIn = false;
    m_state = State::Command;
    m_signals.Clear();
    m_transmit.Clear();
}

void T31Modem::Reset() {
    HangUp();
    m_echo = true;
    m_verbose = true;
    m_quiet = false;
    m_adaptiveReceive = false;
}

void T31Modem::Say(Result result) {
    if (m_quiet) return;
    const ResultText& text = kResults[static_cast<unsigned>(result)];
    if (m_verbose) {
        PutText("\r\n");
        PutText(text.verbose);
        PutText("\r\n");
    } else {
        PutText(text.numeric);
        PutText("\r");
    }
}

void T31Modem::SayAt(Result result, unsigned long dueMs) {
    m_state = State::AwaitResult;
    m_dueResult = result;
    m_dueMs = dueMs;
}

void T31Modem::Info(const char* text) {
    PutText("\r\n");
    PutText(text);
    PutText("\r\n");
}

void T31Modem::PutText(const char* text) {
    while (*text) m_output.Push(static_cast<unsigned char>(*text++));
}

}  // namespace Devices
