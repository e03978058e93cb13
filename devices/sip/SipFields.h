// The parts of header values a user agent reads (RFC 3261 20 and 25.1): header parameters
// (";tag=", ";branch=", ";expires=", ";received=", ";rport") outside quotes and angle
// brackets, the URI of a name-addr or of a bare address, a SIP URI's user, host and port, and the
// sent-by of a Via. Views into the value given; nothing is copied.
#pragma once
#include "SipText.h"

namespace Devices {
namespace Sip {

const unsigned long kDefaultSipPort = 5060;
const unsigned long kMaxIpPort = 65535;

// The value of the first ";name=value" (or ";name", present and empty) of the first
// element of a header value; absent when the element has no such parameter.
Text HeaderParameter(Text value, const char* name);

// The first element of a comma-separated header value (commas inside quotes or angle
// brackets are not separators).
Text FirstElement(Text value);

// The next element of a comma-separated header value, *rest moved past it; false when
// nothing is left.
bool NextElement(Text* rest, Text* element);

// The URI of a name-addr ("Name" <sip:u@h>;tag=x) or a bare address (sip:u@h;tag=x).
Text AddressUri(Text value);

struct SipUri {
    Text user;               // empty when the URI has none
    Text host;               // brackets of an IPv6 reference removed
    unsigned long port = 0;  // 0 when the URI names none
    Text parameters;         // after the first ';' of the host part, absent when none
};

// "sip:" or "sips:" URIs (any case); false for others, an empty host, or a bad port.
bool ParseSipUri(Text uri, SipUri* parsed);

// The host and port a Via's sent-by names ("SIP/2.0/UDP host[:port];..."); the port is 0
// when absent. False when the value is not such a Via.
bool ParseViaSentBy(Text via, Text* host, unsigned long* port);

}  // namespace Sip
}  // namespace Devices
