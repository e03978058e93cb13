// One SIP message as received in a datagram (RFC 3261 7): the start line, the headers and
// the body, parsed into views of the message's own bounded copy. Folded header lines are
// joined (7.3.1), compact header names are known by their long names (7.3.3), the body is
// Content-Length bytes when that header is given and the rest of the datagram when not
// (18.3). What a user agent cannot act on is refused with its reason: a message larger than
// kMaxSipMessage, more than kMaxSipHeaders headers, a start line or header line that is not
// SIP, a Content-Length past the datagram, a message without To, From, Call-ID, CSeq or
// Via, a CSeq whose method is not the request's.
#pragma once
#include "SipText.h"

namespace Devices {
namespace Sip {

// A UDP message of a fax call (INVITE with its offer, 200 with its answer) is 1-2 KB; a
// datagram is refused past this.
const unsigned long kMaxSipMessage = 8192;
const unsigned long kMaxSipHeaders = 64;
const unsigned long kMaxCSeq = 0x7fffffffUL;  // RFC 3261 8.1.1.5: less than 2**31

enum class HeaderName {
    Other,
    Via,
    From,
    To,
    CallId,
    CSeq,
    Contact,
    ContentLength,
    ContentType,
    MaxForwards,
    Expires,
    WwwAuthenticate,
    ProxyAuthenticate,
    Authorization,
    ProxyAuthorization,
    RecordRoute,
    Route,
    Allow,
    Supported,
    Require,
};

// The header a name denotes, long or compact form, any case.
HeaderName HeaderNameOf(Text name);

enum class SipProblem {
    None,
    Empty,           // nothing but line ends
    TooLarge,        // more than kMaxSipMessage bytes
    StartLine,       // neither "METHOD URI SIP/2.0" nor "SIP/2.0 CODE REASON"
    Version,         // a version other than SIP/2.0
    StatusCode,      // a status code outside 100..699
    HeaderLine,      // a header line without a token and a colon, or with control characters
    Folding,         // a continuation line before any header
    TooManyHeaders,  // more than kMaxSipHeaders
    ContentLength,   // not a number, given twice differently, or past the datagram's end
    MissingHeader,   // To, From, Call-ID, CSeq or Via missing
    CSeq,            // not "NUMBER METHOD", or the method differs from the request's
};

// One sentence in English, without a final full stop.
const char* DescribeSipProblem(SipProblem problem);

struct SipHeader {
    HeaderName name = HeaderName::Other;
    Text rawName;
    Text value;  // trimmed, folding joined by one space
};

class SipMessage {
public:
    SipMessage() = default;
    SipMessage(const SipMessage&) = delete;
    SipMessage& operator=(const SipMessage&) = delete;

    // Parses a received datagram; on a problem the message holds nothing usable.
    SipProblem Parse(const unsigned char* bytes, unsigned long length);

    bool IsRequest() const { return m_statusCode == 0; }
    Text Method() const { return m_method; }                  // requests
    Text RequestUri() const { return m_requestUri; }          // requests
    unsigned int StatusCode() const { return m_statusCode; }  // responses
    Text Reason() const { return m_reason; }                  // responses

    unsigned long HeaderCount() const { return m_headerCount; }
    const SipHeader& HeaderAt(unsigned long index) const { return m_headers[index]; }
    // The nth header of that name (absent when there are fewer).
    Text Header(HeaderName name, unsigned long nth = 0) const;
    unsigned long CountOf(HeaderName name) const;

    unsigned long CSeqNumber() const { return m_cseqNumber; }
    Text CSeqMethod() const { return m_cseqMethod; }
    Text CallId() const { return Header(HeaderName::CallId); }
    Text Body() const { return m_body; }

private:
    void Clear();
    // Appends text to the message's own copy and returns the copy (every piece kept is
    // shorter than the input it came from, so the copy never outgrows kMaxSipMessage).
    Text Keep(Text text);
    SipProblem ParseStartLine(Text line);
    SipProblem AddHeader(Text line);
    SipProblem CheckHeaders();
    SipProblem TakeBody(Text rest);

    char m_text[kMaxSipMessage] = {};
    unsigned long m_used = 0;
    Text m_method, m_requestUri, m_reason, m_body, m_cseqMethod;
    unsigned int m_statusCode = 0;
    unsigned long m_cseqNumber = 0;
    SipHeader m_headers[kMaxSipHeaders];
    unsigned long m_headerCount = 0;
};

}  // namespace Sip
}  // namespace Devices
