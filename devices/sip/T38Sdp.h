// Session descriptions of a fax call (RFC 4566, offer and answer by RFC 3264, T.38 Annex D
// for the attributes of "m=image PORT udptl t38"): a received description parsed, and
// the offer or answer this user agent sends written. Audio streams are recognised, so a
// call or re-INVITE that offers only audio is refused by its kind, not as a bad text.
#pragma once
#include "../t38/CallControl.h"
#include "SipText.h"
#include "TextWriter.h"

namespace Devices {
namespace Sip {

const unsigned long kMaxSdpMedia = 8;
const unsigned long kMaxSdpAddress = 64;
const unsigned long kMaxSdpMediaText = 64;   // the transport and formats of one m= line
const unsigned long kMaxT38BitRate = 33600;  // V.34 at its fastest

// The T.38 attributes of one stream as SDP states them.
struct T38Attributes {
    unsigned long version = 0;
    unsigned long maxBitRate = kT38DefaultMaxBitRate;
    T38RateManagement rateManagement = T38RateManagement::TransferredTcf;
    unsigned long maxBuffer = 0;    // 0: not stated
    unsigned long maxDatagram = 0;  // 0: not stated
    T38ErrorCorrection errorCorrection = T38ErrorCorrection::Redundancy;
    bool fillBitRemoval = false;
    bool transcodingMmr = false;
    bool transcodingJbig = false;
};

// The attributes of the modem's settings, and the settings an answer or offer gives.
T38Attributes AttributesOf(const T38Settings& settings);
void ApplyAttributes(const T38Attributes& attributes, T38Settings* settings);

enum class MediaKind { Image, Audio, Other };

struct SdpMedia {
    MediaKind kind = MediaKind::Other;
    bool t38 = false;                   // image over udptl with format t38
    unsigned long port = 0;             // 0: the stream is refused or put aside
    char name[16] = {};                 // "image", "audio", ... as received
    char rest[kMaxSdpMediaText] = {};   // transport and formats as received, for an answer's refusal
    char address[kMaxSdpAddress] = {};  // this stream's connection address (its own or the session's)
};

struct SessionDescription {
    SdpMedia media[kMaxSdpMedia];
    unsigned long mediaCount = 0;
    T38Attributes t38;  // of the stream T38Index names
    // The first T.38 stream with a port, or -1 when there is none.
    long T38Index() const;
    bool HasAudio() const;
};

enum class SdpProblem {
    None,
    NotSdp,        // does not start with v=0
    LineSyntax,    // a line that is not "x=value", or control characters in it
    Connection,    // a c= that is not "IN IP4 address" (or IP6), or too long
    NoConnection,  // a stream without a connection address
    MediaLine,     // an m= without a media, port and transport, or with a bad port
    TooManyMedia,  // more than kMaxSdpMedia streams
    T38Attribute,  // a T.38 attribute with a value out of its range
};

const char* DescribeSdpProblem(SdpProblem problem);

SdpProblem ParseSdp(Text text, SessionDescription* description);

// The settings to answer an offer with, given what this end supports: the lower version and
// bit rate, the offerer's rate management, redundancy when FEC is offered but not supported,
// this end's own buffer and datagram sizes.
T38Attributes AnswerT38(const T38Attributes& offered, const T38Attributes& supported, bool fecSupported);

// What identifies this end's descriptions (RFC 4566 5.2): the version grows with each change.
struct SdpOrigin {
    unsigned long sessionId = 0;
    unsigned long version = 0;
    Text address;  // IPv4 address text of this end
};

// An offer of one T.38 stream on port.
void WriteT38Offer(const SdpOrigin& origin, unsigned long port, const T38Attributes& settings, TextWriter& out);

// The answer to offer: the T.38 stream at t38Index accepted on port with settings (t38Index
// -1: nothing accepted), every other stream refused with port 0, in the offer's order.
void WriteT38Answer(const SdpOrigin& origin, const SessionDescription& offer, long t38Index, unsigned long port,
                    const T38Attributes& settings, TextWriter& out);

}  // namespace Sip
}  // namespace Devices
