// What the user agent needs of the system: a UDP socket, a clock, randomness and name
// resolution. The device library gives Winsock's; the unit tests give a scripted network,
// so the protocol runs the same without one.
#pragma once
#include "../t38/CallControl.h"
#include "SipText.h"

namespace Devices {
namespace Sip {

class SipSystem {
public:
    // Sends one datagram; false when the system refused it.
    virtual bool SendTo(const T38Address& to, const char* bytes, unsigned long length) = 0;
    // Waits at most waitMs for one datagram: its length, 0 when none came in time, -1 when
    // the socket failed. A datagram longer than capacity is cut (and so refused by the parser).
    virtual long ReceiveFrom(unsigned char* buffer, unsigned long capacity, T38Address* from, unsigned long waitMs) = 0;
    // The address peers reach this end's SIP socket at (Via, Contact, the SDP's origin).
    virtual T38Address LocalAddress() = 0;
    // An IPv4 literal or a host name to an address (the port left 0); false when it is none.
    virtual bool Resolve(Text host, T38Address* address) = 0;
    // Milliseconds on a clock that only moves on (it may wrap: compare differences).
    virtual unsigned long NowMs() = 0;
    // 32 bits no peer can guess (tags, branches, Call-IDs, client nonces).
    virtual unsigned long Random() = 0;

protected:
    ~SipSystem() = default;
};

// "a.b.c.d" of an address into text[16].
void WriteIpv4(const T38Address& address, char text[16]);

// An IPv4 literal (four decimal numbers 0..255) to an address; false for anything else.
bool ParseIpv4(Text text, T38Address* address);

}  // namespace Sip
}  // namespace Devices
