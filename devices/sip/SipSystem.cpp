#include "SipSystem.h"

#include "TextWriter.h"

namespace Devices {
namespace Sip {

namespace {

const unsigned long kOctetMax = 255;

}  // namespace

void WriteIpv4(const T38Address& address, char text[16]) {
    TextWriter out(text, 15);
    for (int shift = 24; shift >= 0; shift -= 8) {
        out.Number((address.ipv4 >> shift) & 0xff);
        if (shift) out.Put('.');
    }
    text[out.Length()] = 0;
}

bool ParseIpv4(Text text, T38Address* address) {
    unsigned long value = 0;
    Text rest = text;
    for (int i = 0; i < 4; ++i) {
        Text part;
        SplitAt(rest, '.', &part, &rest);
        unsigned long octet = 0;
        if (part.length > 3 || !ParseDecimal(part, kOctetMax, &octet)) return false;
        if ((i < 3) != rest.Present()) return false;
        value = value << 8 | octet;
    }
    address->ipv4 = value;
    address->port = 0;
    return true;
}

}  // namespace Sip
}  // namespace Devices
