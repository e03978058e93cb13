#include "SipMessage.h"

namespace Devices {
namespace Sip {

namespace {

const char kVersion[] = "SIP/2.0";
const unsigned int kLowestStatus = 100;
const unsigned int kHighestStatus = 699;

struct NameForm {
    const char* longForm;
    char compactForm;  // 0 when the header has none
    HeaderName name;
};

// RFC 3261 7.3.3 and 20, and the compact forms of the headers a fax call meets.
const NameForm kNames[] = {
    {"Via", 'v', HeaderName::Via},
    {"From", 'f', HeaderName::From},
    {"To", 't', HeaderName::To},
    {"Call-ID", 'i', HeaderName::CallId},
    {"CSeq", 0, HeaderName::CSeq},
    {"Contact", 'm', HeaderName::Contact},
    {"Content-Length", 'l', HeaderName::ContentLength},
    {"Content-Type", 'c', HeaderName::ContentType},
    {"Max-Forwards", 0, HeaderName::MaxForwards},
    {"Expires", 0, HeaderName::Expires},
    {"WWW-Authenticate", 0, HeaderName::WwwAuthenticate},
    {"Proxy-Authenticate", 0, HeaderName::ProxyAuthenticate},
    {"Authorization", 0, HeaderName::Authorization},
    {"Proxy-Authorization", 0, HeaderName::ProxyAuthorization},
    {"Record-Route", 0, HeaderName::RecordRoute},
    {"Route", 0, HeaderName::Route},
    {"Allow", 0, HeaderName::Allow},
    {"Supported", 'k', HeaderName::Supported},
    {"Require", 0, HeaderName::Require},
};

bool HasSpace(Text text) {
    for (unsigned long i = 0; i < text.length; ++i) {
        if (IsSpace(text[i])) return true;
    }
    return false;
}

}  // namespace

HeaderName HeaderNameOf(Text name) {
    for (const NameForm& form : kNames) {
        if (SameIgnoringCase(name, form.longForm)) return form.name;
        if (form.compactForm && name.length == 1 && (name[0] | 0x20) == form.compactForm) return form.name;
    }
    return HeaderName::Other;
}

const char* DescribeSipProblem(SipProblem problem) {
    switch (problem) {
        case SipProblem::None: return "";
        case SipProblem::Empty: return "the message is empty";
        case SipProblem::TooLarge: return "the message is larger than this user agent takes";
        case SipProblem::StartLine: return "the first line is neither a SIP request nor a SIP response";
        case SipProblem::Version: return "the message is not SIP/2.0";
        case SipProblem::StatusCode: return "the status code is not a number from 100 to 699";
        case SipProblem::HeaderLine: return "a header line is not a name, a colon and a value";
        case SipProblem::Folding: return "a continuation line comes before any header";
        case SipProblem::TooManyHeaders: return "the message has more headers than this user agent takes";
        case SipProblem::ContentLength: return "Content-Length is not the length of the body that came";
        case SipProblem::MissingHeader: return "To, From, Call-ID, CSeq or Via is missing";
        case SipProblem::CSeq: return "CSeq is not a number and the request's method";
    }
    return "the message is not SIP";
}

SipProblem SipMessage::Parse(const unsigned char* bytes, unsigned long length) {
    Clear();
    if (!bytes) return SipProblem::Empty;
    if (length > kMaxSipMessage) return SipProblem::TooLarge;
    const Text input{reinterpret_cast<const char*>(bytes), length};
    unsigned long at = 0;
    Text line;
    // RFC 3261 7.5: line ends before the start line are ignored.
    do {
        if (!NextLine(input, &at, &line)) return SipProblem::Empty;
    } while (line.Empty());
    SipProblem problem = ParseStartLine(line);
    bool ended = false;
    while (problem == SipProblem::None && NextLine(input, &at, &line)) {
        if (line.Empty()) {
            ended = true;
            break;
        }
        problem = AddHeader(line);
    }
    if (problem == SipProblem::None) problem = CheckHeaders();
    if (problem == SipProblem::None) problem = TakeBody(ended ? Slice(input, at, input.length) : Text{input.data, 0});
    if (problem != SipProblem::None) Clear();
    return problem;
}

void SipMessage::Clear() {
    m_used = 0;
    m_method = m_requestUri = m_reason = m_body = m_cseqMethod = Text();
    m_statusCode = 0;
    m_cseqNumber = 0;
    m_headerCount = 0;
}

Text SipMessage::Keep(Text text) {
    unsigned long length = text.length;
    if (length > kMaxSipMessage - m_used) length = kMaxSipMessage - m_used;
    for (unsigned long i = 0; i < length; ++i) m_text[m_used + i] = text[i];
    const Text kept{m_text + m_used, length};
    m_used += length;
    return kept;
}

Text SipMessage::Header(HeaderName name, unsigned long nth) const {
    for (unsigned long i = 0; i < m_headerCount; ++i) {
        if (m_headers[i].name == name && nth-- == 0) return m_headers[i].value;
    }
    return Text();
}

unsigned long SipMessage::CountOf(HeaderName name) const {
    unsigned long count = 0;
    for (unsigned long i = 0; i < m_headerCount; ++i) count += m_headers[i].name == name ? 1 : 0;
    return count;
}

SipProblem SipMessage::ParseStartLine(Text line) {
    Text first, rest, second, third;
    SplitAt(line, ' ', &first, &rest);
    if (!rest.Present()) return SipProblem::StartLine;
    if (SameIgnoringCase(first, kVersion)) {
        SplitAt(rest, ' ', &second, &third);
        unsigned long code = 0;
        if (second.length != 3 || !ParseDecimal(second, kHighestStatus, &code) || code < kLowestStatus) {
            return SipProblem::StatusCode;
        }
        if (third.Present() && HasControl(third)) return SipProblem::StartLine;
        m_statusCode = static_cast<unsigned int>(code);
        m_reason = Keep(third.Present() ? third : Text{line.data, 0});
        return SipProblem::None;
    }
    SplitAt(rest, ' ', &second, &third);
    if (!IsToken(first) || second.Empty() || HasControl(second) || !third.Present() || HasSpace(third)) {
        return SipProblem::StartLine;
    }
    if (!SameIgnoringCase(third, kVersion)) return SipProblem::Version;
    m_method = Keep(first);
    m_requestUri = Keep(second);
    return SipProblem::None;
}

SipProblem SipMessage::AddHeader(Text line) {
    if (HasControl(line)) return SipProblem::HeaderLine;
    if (IsSpace(line[0])) {
        // RFC 3261 7.3.1: a continuation joins the header before it with one space; that
        // header's value ends the copy so far, so the join extends it in place.
        if (m_headerCount == 0) return SipProblem::Folding;
        const Text more = Trim(line);
        SipHeader& last = m_headers[m_headerCount - 1];
        if (more.Empty()) return SipProblem::None;
        const Text space{" ", 1};
        if (!last.value.Empty()) Keep(space);
        const Text kept = Keep(more);
        last.value.length = static_cast<unsigned long>(kept.data + kept.length - last.value.data);
        return SipProblem::None;
    }
    Text name, value;
    SplitAt(line, ':', &name, &value);
    name = Trim(name);
    if (!value.Present() || !IsToken(name)) return SipProblem::HeaderLine;
    if (m_headerCount == kMaxSipHeaders) return SipProblem::TooManyHeaders;
    SipHeader& header = m_headers[m_headerCount++];
    header.rawName = Keep(name);
    header.name = HeaderNameOf(name);
    header.value = Keep(Trim(value));
    return SipProblem::None;
}

SipProblem SipMessage::CheckHeaders() {
    const HeaderName required[] = {HeaderName::To, HeaderName::From, HeaderName::CallId, HeaderName::CSeq,
                                   HeaderName::Via};
    for (HeaderName name : required) {
        const Text value = Header(name);
        if (!value.Present() || value.Empty()) return SipProblem::MissingHeader;
    }
    Text number, method;
    SplitAt(Header(HeaderName::CSeq), ' ', &number, &method);
    method = Trim(method);
    if (!ParseDecimal(number, kMaxCSeq, &m_cseqNumber) || !IsToken(method)) return SipProblem::CSeq;
    if (IsRequest() && !SameBytes(method, m_method)) return SipProblem::CSeq;
    m_cseqMethod = method;
    return SipProblem::None;
}

SipProblem SipMessage::TakeBody(Text rest) {
    unsigned long length = rest.length;
    for (unsigned long nth = 0; nth < CountOf(HeaderName::ContentLength); ++nth) {
        unsigned long given = 0;
        if (!ParseDecimal(Header(HeaderName::ContentLength, nth), kMaxSipMessage, &given)) {
            return SipProblem::ContentLength;
        }
        if (nth > 0 && given != length) return SipProblem::ContentLength;
        if (given > rest.length) return SipProblem::ContentLength;
        length = given;
    }
    m_body = Keep(Slice(rest, 0, length));
    return SipProblem::None;
}

}  // namespace Sip
}  // namespace Devices
