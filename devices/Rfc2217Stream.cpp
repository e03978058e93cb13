#include "Rfc2217Stream.h"

#include "WideText.h"

namespace Devices {

using Kavrel::HRESULT_T;

namespace {

const wchar_t kDescriptionPrefix[] = L"rfc2217 ";
const unsigned long kReplyChunk = 384;  // on the stack, well below the page that would need probing

HRESULT_T NotSupportedResult() { return Win32::HresultFromWin32(Win32::ERROR_NOT_SUPPORTED_CODE); }

bool HasColon(const wchar_t* text) {
    for (; *text; ++text) {
        if (*text == L':') return true;
    }
    return false;
}

}  // namespace

Rfc2217Stream::Rfc2217Stream(const PortTarget& target, unsigned long selector)
    : TcpStream(target, selector), m_negotiation(target.baudRate, ResolvedFlow()) {
    SetDescription(nullptr);
}

FlowControl Rfc2217Stream::ResolvedFlow() const {
    FlowControl flow = Target().flow;
    if (flow != FlowControl::BySelector) return flow;
    return Selector() == kSelectorPrimary ? FlowControl::Hardware : FlowControl::None;
}

// "rfc2217 HOST:PORT[: detail]", an IPv6 host in brackets.
void Rfc2217Stream::SetDescription(const wchar_t* detail) {
    bool bracketed = HasColon(Target().host);
    CopyWide(m_description, kMaxRfc2217Description, kDescriptionPrefix, WideLength(kDescriptionPrefix, ~0u));
    if (bracketed) AppendWide(m_description, kMaxRfc2217Description, L"[");
    AppendWide(m_description, kMaxRfc2217Description, Target().host);
    if (bracketed) AppendWide(m_description, kMaxRfc2217Description, L"]");
    AppendWide(m_description, kMaxRfc2217Description, L":");
    AppendWide(m_description, kMaxRfc2217Description, Target().service);
    if (!detail || !detail[0]) return;
    AppendWide(m_description, kMaxRfc2217Description, L": ");
    AppendWide(m_description, kMaxRfc2217Description, detail);
}

HRESULT_T Rfc2217Stream::GetDescription(wchar_t* buffer, unsigned long capacity) {
    return CopyDescription(m_description, buffer, capacity);
}

void Rfc2217Stream::ResetSession() {
    m_decoder.Reset();
    m_negotiation = ComPortNegotiation(Target().baudRate, ResolvedFlow());
    m_dataStart = 0;
    m_dataEnd = 0;
    m_owesHalfPair = false;
    m_failure = Win32::S_OK_RESULT;
    SetDescription(nullptr);
}

HRESULT_T Rfc2217Stream::OpenDevice() {
    ResetSession();
    HRESULT_T result = TcpStream::OpenDevice();
    if (result == Win32::S_OK_RESULT) result = Negotiate();
    if (result != Win32::S_OK_RESULT) TcpStream::CloseDevice();
    return result;
}

// Every request goes out at once; the answers get one wait in all.
HRESULT_T Rfc2217Stream::Negotiate() {
    unsigned char request[kMaxOpeningRequest];
    HRESULT_T result = SendRaw(request, m_negotiation.WriteOpeningRequest(request));
    unsigned long start = Win32::GetTickCount();
    for (unsigned long left = kNegotiationWaitMs; result == Win32::S_OK_RESULT && left > 0 && !m_negotiation.Settled();
         left = MillisecondsLeft(start, kNegotiationWaitMs)) {
        result = ReceiveAndDecode(left);
    }
    if (result != Win32::S_OK_RESULT) return result;
    if (m_negotiation.Refused()) return Fail(NotSupportedResult(), L"the server refuses COM-PORT-OPTION");
    if (!m_negotiation.Accepted()) {
        return Fail(NotSupportedResult(), L"the server did not take up COM-PORT-OPTION within 500 ms");
    }
    wchar_t report[kMaxNegotiationReport];
    m_negotiation.DescribeUnanswered(report, kMaxNegotiationReport);
    SetDescription(report);
    return Win32::S_OK_RESULT;
}

HRESULT_T Rfc2217Stream::Fail(HRESULT_T result, const wchar_t* why) {
    m_failure = result;
    SetDescription(why);
    return result;
}

void Rfc2217Stream::CloseDevice() {
    TcpStream::CloseDevice();
    m_dataStart = 0;
    m_dataEnd = 0;
    m_owesHalfPair = false;
}

// Protocol bytes must go out whole: what a partial send leaves is sent on.
HRESULT_T Rfc2217Stream::SendRaw(const unsigned char* bytes, unsigned long length) {
    unsigned long done = 0;
    while (done < length) {
        unsigned long sent = 0;
        HRESULT_T result = TcpStream::WriteDevice(bytes + done, length - done, &sent);
        if (result != Win32::S_OK_RESULT) return result;
        done += sent;
    }
    return Win32::S_OK_RESULT;
}

HRESULT_T Rfc2217Stream::SendReplies() {
    unsigned char replies[kReplyChunk];
    HRESULT_T result = Win32::S_OK_RESULT;
    for (unsigned long n = m_negotiation.TakeReplies(replies, sizeof(replies)); n > 0 && result == Win32::S_OK_RESULT;
         n = m_negotiation.TakeReplies(replies, sizeof(replies))) {
        result = SendRaw(replies, n);
    }
    return result;
}

// The raw bytes land behind the buffered data and are decoded where they lie.
HRESULT_T Rfc2217Stream::ReceiveAndDecode(unsigned long waitMs) {
    if (m_failure != Win32::S_OK_RESULT) return m_failure;
    if (m_dataStart == m_dataEnd) m_dataStart = m_dataEnd = 0;
    if (m_dataEnd == kRfc2217DataBuffer) return Win32::S_OK_RESULT;
    unsigned char* free = m_data + m_dataEnd;
    unsigned long received = 0;
    HRESULT_T result = ReceiveWithin(free, kRfc2217DataBuffer - m_dataEnd, waitMs, &received);
    if (result != Win32::S_OK_RESULT) return result;
    m_dataEnd += m_decoder.Decode(free, received, free, m_negotiation);
    if (m_decoder.Failed()) {
        return Fail(Win32::HresultFromWin32(Win32::ERROR_INVALID_DATA_CODE),
                    L"the server sent a subnegotiation of more than 256 bytes");
    }
    return SendReplies();
}

HRESULT_T Rfc2217Stream::FillWithin(unsigned long waitMs) {
    unsigned long start = Win32::GetTickCount();
    HRESULT_T result = ReceiveAndDecode(waitMs);
    while (result == Win32::S_OK_RESULT && Buffered() == 0 && MillisecondsLeft(start, waitMs) > 0) {
        result = ReceiveAndDecode(MillisecondsLeft(start, waitMs));
    }
    return result;
}

HRESULT_T Rfc2217Stream::TakeWaiting() {
    HRESULT_T result = Win32::S_OK_RESULT;
    while (result == Win32::S_OK_RESULT && m_dataEnd < kRfc2217DataBuffer && BytesWaiting() > 0) {
        result = ReceiveAndDecode(0);
    }
    return result;
}

HRESULT_T Rfc2217Stream::WriteDevice(const unsigned char* data, unsigned long length, unsigned long* written) {
    if (m_failure != Win32::S_OK_RESULT) return m_failure;
    const unsigned char owed = Telnet::kIac;
    if (m_owesHalfPair) {
        HRESULT_T result = SendRaw(&owed, 1);
        if (result != Win32::S_OK_RESULT) return result;
        m_owesHalfPair = false;
    }
    unsigned long done = 0;
    HRESULT_T result = Win32::S_OK_RESULT;
    while (done < length) {
        unsigned long consumed = 0;
        unsigned long encoded = EncodeTelnetData(data + done, length - done, m_out, sizeof(m_out), &consumed);
        unsigned long sent = 0;
        result = TcpStream::WriteDevice(m_out, encoded, &sent);
        if (result != Win32::S_OK_RESULT) break;
        done += DataBytesSent(data + done, consumed, sent, &m_owesHalfPair);
        if (sent < encoded) break;  // the write time-out passed
    }
    *written = done;
    return done > 0 ? Win32::S_OK_RESULT : result;
}

HRESULT_T Rfc2217Stream::ReadDevice(unsigned char* data, unsigned long capacity, unsigned long* received) {
    HRESULT_T result = Buffered() > 0 ? Win32::S_OK_RESULT : FillWithin(ReadTimeoutMs());
    if (result != Win32::S_OK_RESULT) return result;
    unsigned long n = capacity < Buffered() ? capacity : Buffered();
    for (unsigned long i = 0; i < n; ++i) data[i] = m_data[m_dataStart + i];
    m_dataStart += n;
    *received = n;
    return Win32::S_OK_RESULT;
}

// Data bytes only, as far as the buffer holds them.
unsigned long Rfc2217Stream::AvailableOnDevice() {
    HRESULT_T result = TakeWaiting();
    if (result == Win32::S_OK_RESULT && Buffered() == 0 && ReadTimeoutMs() > 0) FillWithin(ReadTimeoutMs());
    return Buffered();
}

// Commands among the dropped bytes are still taken, so the decoder keeps its place.
HRESULT_T Rfc2217Stream::DiscardInput() {
    if (m_failure != Win32::S_OK_RESULT) return m_failure;
    unsigned long rounds = BytesWaiting() / kRfc2217DataBuffer + 1;  // what is waiting now, no more
    HRESULT_T result = Win32::S_OK_RESULT;
    for (unsigned long i = 0; i < rounds && result == Win32::S_OK_RESULT; ++i) {
        m_dataStart = m_dataEnd = 0;
        result = TakeWaiting();
    }
    m_dataStart = m_dataEnd = 0;
    return result;
}

}  // namespace Devices
