// The requests and responses this user agent sends (RFC 3261 8.1.1, 8.2.6, 12.1.1): the
// lines every message carries, written into a bounded buffer, whole or refused.
#pragma once
#include "SipMessage.h"
#include "TextWriter.h"

namespace Devices {
namespace Sip {

const unsigned long kMaxRoutes = 4;
const char kUserAgentName[] = "trelwin32";
const char kAllowedMethods[] = "INVITE, ACK, CANCEL, BYE, OPTIONS";

struct RequestLines {
    Text method;
    Text requestUri;
    Text via;   // the whole value: "SIP/2.0/UDP host:port;branch=...;rport"
    Text from;  // "<sip:user@host>;tag=..."
    Text to;
    Text callId;
    unsigned long cseq = 0;
    Text contact;  // "<sip:user@host:port>", absent for CANCEL and ACK
    Text routes[kMaxRoutes];
    unsigned long routeCount = 0;
    Text authorizationName;  // "Authorization" or "Proxy-Authorization", absent when none
    Text authorization;
    Text expires;  // REGISTER
    Text body;     // application/sdp when not empty
};

void WriteRequest(const RequestLines& lines, TextWriter& out);

struct ResponseLines {
    unsigned int code = 0;
    const char* reason = "";
    Text toTag;    // added to To when the request's To has no tag
    Text contact;  // 2xx and 18x to INVITE
    Text warning;  // a Warning value (RFC 3261 20.43), absent when none
    Text body;     // application/sdp when not empty
};

// A response to request, its Via, From, To, Call-ID, CSeq and Record-Route copied.
void WriteResponse(const SipMessage& request, const ResponseLines& lines, TextWriter& out);

}  // namespace Sip
}  // namespace Devices
