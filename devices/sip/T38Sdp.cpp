#include "T38Sdp.h"

#include "SipFields.h"

namespace Devices {
namespace Sip {

namespace {

const unsigned long kMaxT38Buffer = 1 << 20;
const unsigned long kMaxT38Datagram = 65535;

// "IN IP4 address" (the address may carry "/ttl"); IP6 addresses are kept as text too.
SdpProblem ParseConnection(Text value, char* address) {
    Text network, rest, type, where;
    SplitAt(value, ' ', &network, &rest);
    SplitAt(rest, ' ', &type, &where);
    if (!SameIgnoringCase(network, "IN") || !(SameIgnoringCase(type, "IP4") || SameIgnoringCase(type, "IP6"))) {
        return SdpProblem::Connection;
    }
    where = Slice(where, 0, Find(where, '/'));
    if (where.Empty() || !CopyText(where, address, kMaxSdpAddress)) return SdpProblem::Connection;
    return SdpProblem::None;
}

SdpProblem ParseMedia(Text value, SdpMedia* media) {
    Text name, rest, port, formats, transport;
    SplitAt(value, ' ', &name, &rest);
    SplitAt(rest, ' ', &port, &formats);
    if (!IsToken(name) || !formats.Present() || !CopyText(name, media->name, sizeof media->name)) {
        return SdpProblem::MediaLine;
    }
    // "PORT/COUNT" names several ports; a fax stream uses the first.
    if (!ParseDecimal(Slice(port, 0, Find(port, '/')), kMaxIpPort, &media->port)) return SdpProblem::MediaLine;
    if (!CopyText(formats, media->rest, sizeof media->rest)) return SdpProblem::MediaLine;
    media->kind = SameIgnoringCase(name, "image")   ? MediaKind::Image
                  : SameIgnoringCase(name, "audio") ? MediaKind::Audio
                                                    : MediaKind::Other;
    SplitAt(formats, ' ', &transport, &rest);
    if (media->kind == MediaKind::Image && SameIgnoringCase(transport, "udptl") && rest.Present()) {
        // The format list names t38 among its entries.
        while (rest.Present()) {
            Text format;
            SplitAt(rest, ' ', &format, &rest);
            if (SameIgnoringCase(format, "t38")) media->t38 = true;
        }
    }
    return SdpProblem::None;
}

bool ParseFlag(Text value, bool* flag) {
    unsigned long number = 1;
    if (value.Present() && !ParseDecimal(value, 1, &number)) return false;
    *flag = number == 1;
    return true;
}

// One a= attribute of a T.38 stream; names are taken in any case, as peers write them so.
SdpProblem ParseT38Attribute(Text name, Text value, T38Attributes* t38) {
    bool good = true;
    if (SameIgnoringCase(name, "T38FaxVersion")) {
        good = ParseDecimal(value, kT38HighestVersion, &t38->version);
    } else if (SameIgnoringCase(name, "T38MaxBitRate")) {
        good = ParseDecimal(value, kMaxT38BitRate, &t38->maxBitRate);
    } else if (SameIgnoringCase(name, "T38FaxRateManagement")) {
        if (SameIgnoringCase(value, "localTCF")) t38->rateManagement = T38RateManagement::LocalTcf;
        else if (SameIgnoringCase(value, "transferredTCF")) t38->rateManagement = T38RateManagement::TransferredTcf;
        else good = false;
    } else if (SameIgnoringCase(name, "T38FaxMaxBuffer")) {
        good = ParseDecimal(value, kMaxT38Buffer, &t38->maxBuffer);
    } else if (SameIgnoringCase(name, "T38FaxMaxDatagram")) {
        good = ParseDecimal(value, kMaxT38Datagram, &t38->maxDatagram);
    } else if (SameIgnoringCase(name, "T38FaxUdpEC")) {
        if (SameIgnoringCase(value, "t38UDPRedundancy")) t38->errorCorrection = T38ErrorCorrection::Redundancy;
        else if (SameIgnoringCase(value, "t38UDPFEC")) t38->errorCorrection = T38ErrorCorrection::Fec;
        else if (SameIgnoringCase(value, "t38UDPNoEC")) t38->errorCorrection = T38ErrorCorrection::None;
        else good = false;
    } else if (SameIgnoringCase(name, "T38FaxFillBitRemoval")) {
        good = ParseFlag(value, &t38->fillBitRemoval);
    } else if (SameIgnoringCase(name, "T38FaxTranscodingMMR")) {
        good = ParseFlag(value, &t38->transcodingMmr);
    } else if (SameIgnoringCase(name, "T38FaxTranscodingJBIG")) {
        good = ParseFlag(value, &t38->transcodingJbig);
    }
    return good ? SdpProblem::None : SdpProblem::T38Attribute;
}

const char* RateManagementName(T38RateManagement rate) {
    return rate == T38RateManagement::LocalTcf ? "localTCF" : "transferredTCF";
}

const char* ErrorCorrectionName(T38ErrorCorrection correction) {
    switch (correction) {
        case T38ErrorCorrection::None: return "t38UDPNoEC";
        case T38ErrorCorrection::Fec: return "t38UDPFEC";
        case T38ErrorCorrection::Redundancy: break;
    }
    return "t38UDPRedundancy";
}

void WriteSessionHead(const SdpOrigin& origin, TextWriter& out) {
    out.Line("v=0");
    out.Put("o=- ").Number(origin.sessionId).Put(' ').Number(origin.version).Put(" IN IP4 ").Put(origin.address);
    out.Put("\r\n").Line("s=-");
    out.Put("c=IN IP4 ").Put(origin.address).Put("\r\n").Line("t=0 0");
}

void WriteT38Stream(unsigned long port, const T38Attributes& settings, TextWriter& out) {
    out.Put("m=image ").Number(port).Line(" udptl t38");
    out.Put("a=T38FaxVersion:").Number(settings.version).Put("\r\n");
    out.Put("a=T38MaxBitRate:").Number(settings.maxBitRate).Put("\r\n");
    if (settings.fillBitRemoval) out.Line("a=T38FaxFillBitRemoval");
    if (settings.transcodingMmr) out.Line("a=T38FaxTranscodingMMR");
    if (settings.transcodingJbig) out.Line("a=T38FaxTranscodingJBIG");
    out.Put("a=T38FaxRateManagement:").Line(RateManagementName(settings.rateManagement));
    if (settings.maxBuffer) out.Put("a=T38FaxMaxBuffer:").Number(settings.maxBuffer).Put("\r\n");
    if (settings.maxDatagram) out.Put("a=T38FaxMaxDatagram:").Number(settings.maxDatagram).Put("\r\n");
    out.Put("a=T38FaxUdpEC:").Line(ErrorCorrectionName(settings.errorCorrection));
}

unsigned long Lower(unsigned long a, unsigned long b) { return a < b ? a : b; }

}  // namespace

T38Attributes AttributesOf(const T38Settings& settings) {
    T38Attributes attributes;
    attributes.version = settings.version;
    attributes.maxBitRate = settings.maxBitRate;
    attributes.rateManagement = settings.rateManagement;
    attributes.maxDatagram = settings.maxDatagram;
    attributes.errorCorrection = settings.errorCorrection;
    return attributes;
}

void ApplyAttributes(const T38Attributes& attributes, T38Settings* settings) {
    settings->version = static_cast<unsigned int>(attributes.version);
    settings->maxBitRate = attributes.maxBitRate;
    settings->rateManagement = attributes.rateManagement;
    // The far end's datagram size bounds what this end sends; unstated, the default holds.
    if (attributes.maxDatagram) settings->maxDatagram = static_cast<unsigned int>(attributes.maxDatagram);
    settings->errorCorrection = attributes.errorCorrection;
}

long SessionDescription::T38Index() const {
    for (unsigned long i = 0; i < mediaCount; ++i) {
        if (media[i].t38 && media[i].port != 0) return static_cast<long>(i);
    }
    return -1;
}

bool SessionDescription::HasAudio() const {
    for (unsigned long i = 0; i < mediaCount; ++i) {
        if (media[i].kind == MediaKind::Audio && media[i].port != 0) return true;
    }
    return false;
}

const char* DescribeSdpProblem(SdpProblem problem) {
    switch (problem) {
        case SdpProblem::None: return "";
        case SdpProblem::NotSdp: return "the body is not a session description (no v=0 first)";
        case SdpProblem::LineSyntax: return "a line of the session description is not a letter, = and a value";
        case SdpProblem::Connection: return "a connection line is not IN IP4 (or IP6) and an address";
        case SdpProblem::NoConnection: return "a stream has no connection address";
        case SdpProblem::MediaLine: return "a media line is not a media, a port and a transport";
        case SdpProblem::TooManyMedia: return "the session description has more streams than this user agent takes";
        case SdpProblem::T38Attribute: return "a T.38 attribute has a value out of its range";
    }
    return "the session description is not valid";
}

SdpProblem ParseSdp(Text text, SessionDescription* description) {
    *description = SessionDescription();
    char sessionAddress[kMaxSdpAddress] = {};
    unsigned long at = 0;
    Text line;
    bool first = true, t38Seen = false;
    SdpMedia* media = nullptr;
    T38Attributes streamSettings;
    while (NextLine(text, &at, &line)) {
        if (line.Empty()) continue;
        if (line.length < 2 || line[1] != '=' || HasControl(line)) return SdpProblem::LineSyntax;
        const char type = line[0];
        const Text value = Slice(line, 2, line.length);
        if (first) {
            if (type != 'v' || !SameBytes(value, TextOf("0"))) return SdpProblem::NotSdp;
            first = false;
            continue;
        }
        SdpProblem problem = SdpProblem::None;
        if (type == 'c') {
            problem = ParseConnection(value, media ? media->address : sessionAddress);
        } else if (type == 'm') {
            if (media && media->t38 && media->port != 0 && !t38Seen) {
                description->t38 = streamSettings;
                t38Seen = true;
            }
            if (description->mediaCount == kMaxSdpMedia) return SdpProblem::TooManyMedia;
            media = &description->media[description->mediaCount++];
            streamSettings = T38Attributes();
            problem = ParseMedia(value, media);
        } else if (type == 'a' && media && media->t38) {
            Text name, attributeValue;
            SplitAt(value, ':', &name, &attributeValue);
            problem = ParseT38Attribute(Trim(name), Trim(attributeValue), &streamSettings);
        }
        if (problem != SdpProblem::None) return problem;
    }
    if (first) return SdpProblem::NotSdp;
    if (media && media->t38 && media->port != 0 && !t38Seen) description->t38 = streamSettings;
    for (unsigned long i = 0; i < description->mediaCount; ++i) {
        SdpMedia& stream = description->media[i];
        if (stream.address[0] == 0 && !CopyText(TextOf(sessionAddress), stream.address, kMaxSdpAddress)) {
            return SdpProblem::Connection;
        }
        if (stream.address[0] == 0 && stream.port != 0) return SdpProblem::NoConnection;
    }
    return SdpProblem::None;
}

T38Attributes AnswerT38(const T38Attributes& offered, const T38Attributes& supported, bool fecSupported) {
    T38Attributes answer = supported;
    answer.version = Lower(offered.version, supported.version);
    answer.maxBitRate = Lower(offered.maxBitRate, supported.maxBitRate);
    answer.rateManagement = offered.rateManagement;
    answer.errorCorrection = offered.errorCorrection;
    if (answer.errorCorrection == T38ErrorCorrection::Fec && !fecSupported) {
        answer.errorCorrection = T38ErrorCorrection::Redundancy;
    }
    answer.fillBitRemoval = offered.fillBitRemoval && supported.fillBitRemoval;
    answer.transcodingMmr = offered.transcodingMmr && supported.transcodingMmr;
    answer.transcodingJbig = offered.transcodingJbig && supported.transcodingJbig;
    return answer;
}

void WriteT38Offer(const SdpOrigin& origin, unsigned long port, const T38Attributes& settings, TextWriter& out) {
    WriteSessionHead(origin, out);
    WriteT38Stream(port, settings, out);
}

void WriteT38Answer(const SdpOrigin& origin, const SessionDescription& offer, long t38Index, unsigned long port,
                    const T38Attributes& settings, TextWriter& out) {
    WriteSessionHead(origin, out);
    for (unsigned long i = 0; i < offer.mediaCount; ++i) {
        if (static_cast<long>(i) == t38Index) {
            WriteT38Stream(port, settings, out);
        } else {
            // RFC 3264 6: a stream not accepted is answered with port 0.
            out.Put("m=").Put(offer.media[i].name).Put(" 0 ").Put(offer.media[i].rest).Put("\r\n");
        }
    }
}

}  // namespace Sip
}  // namespace Devices
