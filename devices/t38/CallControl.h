// How the T.38 modem gets its far end: a fixed peer named in the port name, or a call set
// up by SIP. The modem owns the UDPTL socket; a CallControl only says where the far end's
// UDPTL is and which T.38 settings both ends agreed on.
//
// Calls come from one thread only (the modem's), never two at once. Dial and Answer may
// block up to their own time limits; PollIncoming and Ended return at once. The modem owns
// its CallControl and deletes it through the virtual destructor; an implementation that
// lives inside the device library is made on the process heap (derive it from HeapObject).
//
// This header is plain C++ without the system, so that the portable parts built natively
// (unit tests, fuzzing) use it as the device library does.
#pragma once

namespace Devices {

// How the receiving end gets TCF (T.38 clause 9.2, SDP T38FaxRateManagement).
enum class T38RateManagement {
    LocalTcf,        // each gateway makes and checks TCF on its own side; no TCF on the IP side
    TransferredTcf,  // TCF crosses the IP side as t4-non-ecm data
};

// How UDPTL protects against lost datagrams (SDP T38FaxUdpEC).
enum class T38ErrorCorrection {
    None,        // the primary IFP only
    Redundancy,  // the last redundancyCount IFPs again in every datagram
    Fec,         // parity over groups of earlier IFPs (parsed on receipt; this end sends redundancy)
};

const unsigned int kT38HighestVersion = 3;          // T38FaxVersion 0..3
const unsigned long kT38DefaultMaxBitRate = 14400;  // V.17 at its fastest
const unsigned int kT38DefaultMaxDatagram = 400;    // bytes of UDPTL payload (SDP T38FaxMaxDatagram)
const unsigned int kT38DefaultRedundancy = 3;       // secondary IFPs per datagram
const unsigned int kT38MaxRedundancy = 8;

// The T.38 settings one end offers or both ended up with (RFC 3362 / T.38 Annex D SDP).
struct T38Settings {
    unsigned int version = 0;
    unsigned long maxBitRate = kT38DefaultMaxBitRate;
    T38RateManagement rateManagement = T38RateManagement::TransferredTcf;
    unsigned int maxDatagram = kT38DefaultMaxDatagram;
    T38ErrorCorrection errorCorrection = T38ErrorCorrection::Redundancy;
    unsigned int redundancyCount = kT38DefaultRedundancy;  // with Redundancy: 0..kT38MaxRedundancy
};

// An IPv4 UDP address, both numbers in host byte order (127.0.0.1 is 0x7F000001).
struct T38Address {
    unsigned long ipv4 = 0;
    unsigned short port = 0;
};

// The far end of a T.38 line. Before Dial or Answer the modem fills localPort (the port
// its UDPTL socket is bound to, to put in an SDP offer or answer) and settings (what this
// end offers); a successful Dial or Answer fills remote (where to send UDPTL) and replaces
// settings with what both ends agreed on.
struct T38Endpoint {
    T38Address remote;
    unsigned short localPort = 0;
    T38Settings settings;
};

// What a dial or an answer came to; the modem reports each as its result code.
enum class CallResult {
    Connected,  // CONNECT: the far end is in endpoint.remote
    Busy,       // BUSY
    NoAnswer,   // NO ANSWER: nobody answered in time
    NoCarrier,  // NO CARRIER: the call was refused or ended while it was set up
    Error,      // ERROR: the number or the settings make no call (bad dial string, no shared settings)
};

class CallControl {
public:
    virtual ~CallControl() = default;

    // ATD<number>: sets up a call to number (the dial string as the application gave it,
    // ASCII, zero-terminated, possibly empty) and fills media on Connected.
    virtual CallResult Dial(const char* number, T38Endpoint& media) = 0;
    // True while a call is waiting to be answered (the modem says RING).
    virtual bool PollIncoming() = 0;
    // ATA: takes the waiting call and fills media on Connected; NoCarrier when none waits
    // or it went away.
    virtual CallResult Answer(T38Endpoint& media) = 0;
    // ATH, DCN or a dropped line: ends the call, if there is one; harmless when there is none.
    virtual void HangUp() = 0;
    // True once the far end has ended the call (a SIP BYE); the modem then says NO CARRIER.
    virtual bool Ended() = 0;
    // During a call: true, with remote set to it, when the far end's UDPTL address is no longer
    // remote (a SIP re-INVITE moved it). A far end that cannot move keeps the default.
    virtual bool Moved(T38Address& remote) {
        (void)remote;
        return false;
    }
};

}  // namespace Devices
