#include "ComPortNegotiation.h"

#include "WideText.h"

namespace Devices {

using namespace Telnet;

namespace {

// SET-PARITY, SET-STOPSIZE and SET-CONTROL values.
const unsigned char kDataBits = 8;
const unsigned char kParityNone = 1;
const unsigned char kOneStopBit = 1;
const unsigned char kControlNoFlow = 1;
const unsigned char kControlXonXoff = 2;
const unsigned char kControlHardwareFlow = 3;
const unsigned char kControlDtrOn = 8;
const unsigned char kControlRtsOn = 11;

// SET-CONTROL values come in groups (outbound flow, BREAK, DTR, RTS, inbound flow); the
// server answers a request with a value of the same group.
int ControlGroup(unsigned char value) {
    if (value <= 3 || (value >= 17 && value <= 19)) return 0;
    if (value <= 6) return 1;
    if (value <= 9) return 2;
    if (value <= 12) return 3;
    return 4;
}

unsigned char ControlForFlow(FlowControl flow) {
    if (flow == FlowControl::Hardware) return kControlHardwareFlow;
    if (flow == FlowControl::XonXoff) return kControlXonXoff;
    return kControlNoFlow;
}

const wchar_t* FlowDetail(FlowControl flow) {
    if (flow == FlowControl::Hardware) return L"RTS/CTS flow control";
    if (flow == FlowControl::XonXoff) return L"XON/XOFF flow control";
    return L"no flow control";
}

unsigned int VerbIndex(unsigned char verb) { return static_cast<unsigned int>(verb - kWill) & 3u; }

}  // namespace

ComPortNegotiation::ComPortNegotiation(unsigned long baudRate, FlowControl flow)
    : m_requests{
          {kWill, kOptionBinary, {}, 0, L"WILL BINARY", nullptr, false, false},
          {kDo, kOptionBinary, {}, 0, L"DO BINARY", nullptr, false, false},
          {kWill, kOptionSuppressGoAhead, {}, 0, L"WILL SUPPRESS-GO-AHEAD", nullptr, false, false},
          {kDo, kOptionSuppressGoAhead, {}, 0, L"DO SUPPRESS-GO-AHEAD", nullptr, false, false},
          {kWill, kOptionComPort, {}, 0, L"WILL COM-PORT-OPTION", nullptr, false, false},
          {kSubnegotiationBegin,
           kSetBaudRate,
           {static_cast<unsigned char>(baudRate >> 24), static_cast<unsigned char>(baudRate >> 16),
            static_cast<unsigned char>(baudRate >> 8), static_cast<unsigned char>(baudRate)},
           4,
           L"SET-BAUDRATE",
           nullptr,
           false,
           false},
          {kSubnegotiationBegin, kSetDataSize, {kDataBits}, 1, L"SET-DATASIZE", nullptr, false, false},
          {kSubnegotiationBegin, kSetParity, {kParityNone}, 1, L"SET-PARITY", nullptr, false, false},
          {kSubnegotiationBegin, kSetStopSize, {kOneStopBit}, 1, L"SET-STOPSIZE", nullptr, false, false},
          {kSubnegotiationBegin,
           kSetControl,
           {ControlForFlow(flow)},
           1,
           L"SET-CONTROL",
           FlowDetail(flow),
           false,
           false},
          {kSubnegotiationBegin, kSetControl, {kControlDtrOn}, 1, L"SET-CONTROL", L"DTR on", false, false},
          {kSubnegotiationBegin, kSetControl, {kControlRtsOn}, 1, L"SET-CONTROL", L"RTS on", false, false},
      } {}

unsigned long ComPortNegotiation::WriteOpeningRequest(unsigned char* out) const {
    unsigned long n = 0;
    for (const Request& r : m_requests) {
        out[n++] = kIac;
        out[n++] = r.verb;
        out[n++] = r.verb == kSubnegotiationBegin ? kOptionComPort : r.code;
        if (r.verb != kSubnegotiationBegin) continue;
        out[n++] = r.code;
        unsigned long consumed = 0;
        n += EncodeTelnetData(r.value, r.valueLength, out + n, kMaxOpeningRequest - n, &consumed);
        out[n++] = kIac;
        out[n++] = kSubnegotiationEnd;
    }
    return n;
}

unsigned long ComPortNegotiation::TakeReplies(unsigned char* out, unsigned long capacity) {
    unsigned long n = m_replyLength < capacity ? m_replyLength : capacity;
    for (unsigned long i = 0; i < n; ++i) out[i] = m_replies[i];
    for (unsigned long i = n; i < m_replyLength; ++i) m_replies[i - n] = m_replies[i];
    m_replyLength -= n;
    return n;
}

bool ComPortNegotiation::Settled() const {
    if (m_refused) return true;
    for (const Request& r : m_requests) {
        if (!r.answered) return false;
    }
    return true;
}

void ComPortNegotiation::DescribeUnanswered(wchar_t* out, unsigned int capacity) const {
    if (capacity == 0) return;
    out[0] = 0;
    const wchar_t* openGroup = nullptr;  // the name whose bracketed details are being listed
    for (const Request& r : m_requests) {
        if (r.answered && !r.refused) continue;
        bool sameGroup = openGroup && !r.refused && EqualsIgnoreCase(openGroup, r.name);
        if (sameGroup) {
            AppendWide(out, capacity, L", ");
            AppendWide(out, capacity, r.detail);
            continue;
        }
        if (openGroup) AppendWide(out, capacity, L")");
        openGroup = nullptr;
        if (out[0]) AppendWide(out, capacity, L"; ");
        AppendWide(out, capacity, r.name);
        AppendWide(out, capacity, r.refused ? L" refused" : L" unanswered");
        if (!r.refused && r.detail) {
            AppendWide(out, capacity, L" (");
            AppendWide(out, capacity, r.detail);
            openGroup = r.name;
        }
    }
    if (openGroup) AppendWide(out, capacity, L")");
}

ComPortNegotiation::Request* ComPortNegotiation::FindOption(unsigned char verb, unsigned char option) {
    for (Request& r : m_requests) {
        if (r.verb == verb && r.code == option) return &r;
    }
    return nullptr;
}

ComPortNegotiation::Request* ComPortNegotiation::FindCommand(unsigned char command, unsigned char value) {
    for (Request& r : m_requests) {
        if (r.verb != kSubnegotiationBegin || r.code != command || r.answered) continue;
        if (command != kSetControl || ControlGroup(value) == ControlGroup(r.value[0])) return &r;
    }
    return nullptr;
}

void ComPortNegotiation::Owe(unsigned char verb, unsigned char option) {
    unsigned char& bits = m_owedSent[VerbIndex(verb)][option / 8];
    unsigned char bit = static_cast<unsigned char>(1u << (option % 8));
    if ((bits & bit) || m_replyLength + 3 > kMaxOwedReplies) return;
    bits = static_cast<unsigned char>(bits | bit);
    m_replies[m_replyLength++] = kIac;
    m_replies[m_replyLength++] = verb;
    m_replies[m_replyLength++] = option;
}

// DO/DONT answer a WILL of ours, WILL/WONT a DO of ours; the first answer settles a
// request, a later withdrawal is acknowledged, anything unasked for is refused.
void ComPortNegotiation::AnswerOption(unsigned char verb, unsigned char option) {
    bool positive = verb == kDo || verb == kWill;
    bool aboutOurSide = verb == kDo || verb == kDont;
    Request* request = FindOption(aboutOurSide ? kWill : kDo, option);
    unsigned char refusal = aboutOurSide ? kWont : kDont;
    if (!request) {
        if (positive) Owe(refusal, option);
        return;
    }
    if (request->answered) {
        if (!positive) Owe(refusal, option);
        return;
    }
    request->answered = true;
    request->refused = !positive;
    if (option == kOptionComPort && aboutOurSide) {
        m_accepted = positive;
        m_refused = !positive;
    }
}

void ComPortNegotiation::OnNegotiation(unsigned char verb, unsigned char option) { AnswerOption(verb, option); }

// Answers are the command plus 100 with the value the server set; notifications
// (line and modem state) and anything else are taken and dropped.
void ComPortNegotiation::OnSubnegotiation(unsigned char option, const unsigned char* content, unsigned long length) {
    if (option != kOptionComPort || length < 2 || content[0] <= kAnswerOffset) return;
    Request* request = FindCommand(static_cast<unsigned char>(content[0] - kAnswerOffset), content[1]);
    if (request) request->answered = true;
}

}  // namespace Devices
