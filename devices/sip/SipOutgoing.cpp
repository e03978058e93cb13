#include "SipOutgoing.h"

#include "SipFields.h"

namespace Devices {
namespace Sip {

namespace {

const unsigned long kMaxForwards = 70;

void Header(TextWriter& out, const char* name, Text value) { out.Put(name).Put(": ").Put(value).Put("\r\n"); }

void BodyLines(TextWriter& out, Text body) {
    if (!body.Empty()) out.Line("Content-Type: application/sdp");
    out.Put("Content-Length: ").Number(body.length).Put("\r\n\r\n").Put(body);
}

void CopyHeaders(const SipMessage& request, HeaderName name, const char* spelled, TextWriter& out) {
    for (unsigned long nth = 0; nth < request.CountOf(name); ++nth) Header(out, spelled, request.Header(name, nth));
}

}  // namespace

void WriteRequest(const RequestLines& lines, TextWriter& out) {
    out.Put(lines.method).Put(' ').Put(lines.requestUri).Line(" SIP/2.0");
    Header(out, "Via", lines.via);
    out.Put("Max-Forwards: ").Number(kMaxForwards).Put("\r\n");
    for (unsigned long i = 0; i < lines.routeCount; ++i) Header(out, "Route", lines.routes[i]);
    Header(out, "From", lines.from);
    Header(out, "To", lines.to);
    Header(out, "Call-ID", lines.callId);
    out.Put("CSeq: ").Number(lines.cseq).Put(' ').Put(lines.method).Put("\r\n");
    if (lines.contact.Present()) Header(out, "Contact", lines.contact);
    if (lines.expires.Present()) Header(out, "Expires", lines.expires);
    if (lines.authorizationName.Present()) {
        out.Put(lines.authorizationName).Put(": ").Put(lines.authorization).Put("\r\n");
    }
    Header(out, "Allow", TextOf(kAllowedMethods));
    Header(out, "User-Agent", TextOf(kUserAgentName));
    BodyLines(out, lines.body);
}

void WriteResponse(const SipMessage& request, const ResponseLines& lines, TextWriter& out) {
    out.Put("SIP/2.0 ").Number(lines.code).Put(' ').Line(lines.reason);
    CopyHeaders(request, HeaderName::Via, "Via", out);
    CopyHeaders(request, HeaderName::RecordRoute, "Record-Route", out);
    Header(out, "From", request.Header(HeaderName::From));
    const Text to = request.Header(HeaderName::To);
    out.Put("To: ").Put(to);
    if (lines.toTag.Present() && !HeaderParameter(to, "tag").Present()) out.Put(";tag=").Put(lines.toTag);
    out.Put("\r\n");
    Header(out, "Call-ID", request.CallId());
    Header(out, "CSeq", request.Header(HeaderName::CSeq));
    if (lines.contact.Present()) Header(out, "Contact", lines.contact);
    if (lines.warning.Present()) Header(out, "Warning", lines.warning);
    Header(out, "Allow", TextOf(kAllowedMethods));
    Header(out, "User-Agent", TextOf(kUserAgentName));
    BodyLines(out, lines.body);
}

}  // namespace Sip
}  // namespace Devices
