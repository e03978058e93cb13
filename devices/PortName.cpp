#include "PortName.h"

#include "WideText.h"

namespace Devices {

namespace {

const wchar_t kLoopName[] = L"loop";
const wchar_t kTcpPrefix[] = L"tcp:";
const wchar_t kRfc2217Prefix[] = L"rfc2217:";
const wchar_t kT38UdpPrefix[] = L"t38:udp:";
const wchar_t kT38SipPrefix[] = L"t38:sip:";
const wchar_t kSipServiceDefault[] = L"5060";
const wchar_t kOptionSeparator = L',';
const wchar_t kCaptureOption[] = L"capture=";
const wchar_t kComPrefix[] = L"COM";
const wchar_t kDevicePrefix[] = L"\\\\.\\";
const wchar_t kHardwareFlow[] = L"rtscts";
const wchar_t kSoftwareFlow[] = L"xonxoff";
const wchar_t kNoFlow[] = L"none";

// The characters of a literal, without its terminator.
template <unsigned int N>
constexpr unsigned int LengthOf(const wchar_t (&)[N]) {
    return N - 1;
}

unsigned int CountDigits(const wchar_t* text) {
    unsigned int n = 0;
    while (text[n] >= L'0' && text[n] <= L'9') ++n;
    return n;
}

// ":FLOW" at text, or nothing.
PortNameProblem ParseFlow(const wchar_t* text, PortTarget* target) {
    if (*text == 0) return PortNameProblem::None;
    if (*text != L':') return PortNameProblem::LineSettings;
    if (EqualsIgnoreCase(text + 1, kHardwareFlow)) target->flow = FlowControl::Hardware;
    else if (EqualsIgnoreCase(text + 1, kSoftwareFlow)) target->flow = FlowControl::XonXoff;
    else if (EqualsIgnoreCase(text + 1, kNoFlow)) target->flow = FlowControl::None;
    else return PortNameProblem::LineSettings;
    return PortNameProblem::None;
}

// "[:BAUD][:FLOW]" at text, after the port of a serial or a network serial line.
PortNameProblem ParseLineSettings(const wchar_t* text, PortTarget* target) {
    if (text[0] == L':' && text[1] == 0) return PortNameProblem::None;  // "COM1:" as Windows writes it
    unsigned int baudDigits = *text == L':' ? CountDigits(text + 1) : 0;
    if (baudDigits > 0) {
        if (!ParseDecimal(text + 1, baudDigits, 1, kMaxBaudRate, &target->baudRate)) {
            return PortNameProblem::BaudRate;
        }
        text += 1 + baudDigits;
    }
    return ParseFlow(text, target);
}

// "COMn[:BAUD][:FLOW]" at text; fills the device path, the baud rate and the flow control.
PortNameProblem ParseSerial(const wchar_t* text, PortTarget* target) {
    const wchar_t* digits = text + LengthOf(kComPrefix);
    unsigned int count = CountDigits(digits);
    if (count == 0) return PortNameProblem::UnknownForm;
    unsigned long number = 0;
    if (!ParseDecimal(digits, count, 1, kMaxComNumber, &number)) return PortNameProblem::ComNumber;
    PortNameProblem problem = ParseLineSettings(digits + count, target);
    if (problem != PortNameProblem::None) return problem;
    wchar_t* path = target->devicePath;
    const unsigned int deviceLength = LengthOf(kDevicePrefix);
    const unsigned int comLength = LengthOf(kComPrefix);
    CopyWide(path, kMaxPortName, kDevicePrefix, deviceLength);
    CopyWide(path + deviceLength, kMaxPortName - deviceLength, kComPrefix, comLength);
    bool fits = CopyWide(path + deviceLength + comLength, kMaxPortName - deviceLength - comLength, digits, count);
    return fits ? PortNameProblem::None : PortNameProblem::ComNumber;
}

// The host (brackets removed) and the port number of a network name.
PortNameProblem StoreHostAndPort(const wchar_t* host, unsigned int hostLength, const wchar_t* port,
                                 unsigned int portDigits, PortTarget* target) {
    unsigned long number = 0;
    if (!ParseDecimal(port, portDigits, 1, kMaxTcpPort, &number)) return PortNameProblem::TcpPort;
    if (hostLength > 0 && host[0] == L'[') {
        if (hostLength < 3 || host[hostLength - 1] != L']') return PortNameProblem::Host;
        ++host;
        hostLength -= 2;
    }
    if (hostLength == 0 || !CopyWide(target->host, kMaxHostName, host, hostLength)) return PortNameProblem::Host;
    return CopyWide(target->service, kMaxServiceText, port, portDigits) ? PortNameProblem::None
                                                                        : PortNameProblem::TcpPort;
}

// "HOST:PORT" at text: the port after the last colon, [brackets] around an IPv6 host.
PortNameProblem ParseTcp(const wchar_t* text, PortTarget* target) {
    unsigned int length = WideLength(text, kMaxPortName);
    unsigned int colon = length;
    while (colon > 0 && text[colon - 1] != L':') --colon;
    if (colon == 0) return PortNameProblem::NoTcpPort;
    return StoreHostAndPort(text, colon - 1, text + colon, length - colon, target);
}

// "HOST:PORT[:BAUD][:FLOW]" at text: the host ends at the first colon, or after its ]
// when it is a bracketed IPv6 address.
PortNameProblem ParseRfc2217(const wchar_t* text, PortTarget* target) {
    unsigned int length = WideLength(text, kMaxPortName);
    unsigned int hostEnd = 0;
    if (text[0] == L'[') {
        while (hostEnd < length && text[hostEnd] != L']') ++hostEnd;
        if (hostEnd == length) return PortNameProblem::Host;
        ++hostEnd;
    }
    while (hostEnd < length && text[hostEnd] != L':') ++hostEnd;
    if (hostEnd == length) return PortNameProblem::NoTcpPort;
    const wchar_t* port = text + hostEnd + 1;
    unsigned int portDigits = CountDigits(port);
    PortNameProblem problem = StoreHostAndPort(text, hostEnd, port, portDigits, target);
    return problem == PortNameProblem::None ? ParseLineSettings(port + portDigits, target) : problem;
}

// The ",NAME=NUMBER" options of t38:udp: and t38:sip: and the range of each number; the
// last ones are t38:sip:'s alone.
struct T38Option {
    const wchar_t* name;
    unsigned long minimum;
    unsigned long maximum;
    unsigned long PortTarget::*field;
};
const unsigned long kMaxRegisterSeconds = 86400;
const unsigned long kMaxRingSeconds = 600;
const T38Option kT38Options[] = {
    {L"local=", 1, kMaxTcpPort, &PortTarget::localPort},
    {L"redundancy=", 0, kT38MaxRedundancy, &PortTarget::redundancy},
    {L"version=", 0, kT38HighestVersion, &PortTarget::t38Version},
    {L"pace=", 0, 1, &PortTarget::paced},
    {L"register=", 1, kMaxRegisterSeconds, &PortTarget::registerSeconds},
    {L"media=", 1, kMaxTcpPort, &PortTarget::mediaPort},
    {L"ring=", 1, kMaxRingSeconds, &PortTarget::ringSeconds},
};
const unsigned int kUdpOptionCount = 4;

// The ",NAME=TEXT" options of t38:sip:.
struct SipTextOption {
    const wchar_t* name;
    wchar_t (PortTarget::*field)[kMaxSipPart];
    bool token;  // a SIP token (a user name); else any printable ASCII (a password)
};
const SipTextOption kSipTextOptions[] = {
    {L"password=", &PortTarget::sipPassword, false},
    {L"auth=", &PortTarget::sipAuthUser, true},
};

// RFC 3261 25.1's token characters: what a user part may hold without escapes.
bool IsSipTokenChar(wchar_t c) {
    if ((c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z') || (c >= L'0' && c <= L'9')) return true;
    for (const wchar_t* mark = L"-.!%*_+`'~"; *mark; ++mark) {
        if (c == *mark) return true;
    }
    return false;
}

// count characters of text into field, each a token character (or printable ASCII).
bool StoreSipText(const wchar_t* text, unsigned int count, bool token, wchar_t* field) {
    for (unsigned int i = 0; i < count; ++i) {
        const bool fits = token ? IsSipTokenChar(text[i]) : (text[i] > L' ' && text[i] < 0x7f);
        if (!fits) return false;
    }
    return count > 0 && CopyWide(field, kMaxSipPart, text, count);
}

PortNameProblem ParseT38Option(const wchar_t* text, unsigned int length, PortTarget* target, bool sip) {
    const PortNameProblem refused = sip ? PortNameProblem::SipOption : PortNameProblem::T38Option;
    const unsigned int count = sip ? sizeof kT38Options / sizeof kT38Options[0] : kUdpOptionCount;
    for (unsigned int i = 0; i < count; ++i) {
        const T38Option& option = kT38Options[i];
        if (!StartsWithIgnoreCase(text, option.name)) continue;
        const unsigned int nameLength = WideLength(option.name, kMaxPortName);
        const unsigned int digits = length - nameLength;
        if (digits == 0 || CountDigits(text + nameLength) != digits) return refused;
        bool inRange =
            ParseDecimal(text + nameLength, digits, option.minimum, option.maximum, &(target->*option.field));
        return inRange ? PortNameProblem::None : refused;
    }
    for (const SipTextOption& option : kSipTextOptions) {
        if (!sip || !StartsWithIgnoreCase(text, option.name)) continue;
        const unsigned int nameLength = WideLength(option.name, kMaxPortName);
        const bool stored = StoreSipText(text + nameLength, length - nameLength, option.token, target->*option.field);
        return stored ? PortNameProblem::None : refused;
    }
    return refused;
}

// The ",OPTION" list from text[at], up to length; ",capture=FILE" takes the rest of the name,
// commas and all, so it comes last.
PortNameProblem ParseT38Options(const wchar_t* text, unsigned int at, unsigned int length, PortTarget* target,
                                bool sip) {
    PortNameProblem problem = PortNameProblem::None;
    unsigned int end = at;
    while (problem == PortNameProblem::None && end < length) {
        const unsigned int start = end + 1;
        if (StartsWithIgnoreCase(text + start, kCaptureOption)) {
            const unsigned int path = start + LengthOf(kCaptureOption);
            const bool stored =
                path < length && CopyWide(target->capturePath, kMaxPortName, text + path, length - path);
            return stored ? PortNameProblem::None : (sip ? PortNameProblem::SipOption : PortNameProblem::T38Option);
        }
        end = start;
        while (end < length && text[end] != kOptionSeparator) ++end;
        problem = ParseT38Option(text + start, end - start, target, sip);
    }
    return problem;
}

// "USER@HOST[:PORT][,OPTION]..." at text.
PortNameProblem ParseT38Sip(const wchar_t* text, PortTarget* target) {
    const unsigned int length = WideLength(text, kMaxPortName);
    unsigned int at = 0;
    while (at < length && text[at] != L'@' && text[at] != kOptionSeparator) ++at;
    if (at == length || text[at] != L'@' || !StoreSipText(text, at, true, target->sipUser)) {
        return PortNameProblem::SipUser;
    }
    const wchar_t* server = text + at + 1;
    unsigned int end = 0;
    while (server[end] != 0 && server[end] != kOptionSeparator) ++end;
    wchar_t address[kMaxPortName];
    CopyWide(address, kMaxPortName, server, end);
    unsigned int colon = end;
    while (colon > 0 && address[colon - 1] != L':' && address[colon - 1] != L']') --colon;
    PortNameProblem problem;
    if (colon > 0 && address[colon - 1] == L':') {
        problem = ParseTcp(address, target);
    } else {
        problem = StoreHostAndPort(address, end, kSipServiceDefault, LengthOf(kSipServiceDefault), target);
    }
    if (problem != PortNameProblem::None) return problem;
    return ParseT38Options(server, end, WideLength(server, kMaxPortName), target, true);
}

// "HOST:PORT[,OPTION]..." at text.
PortNameProblem ParseT38Udp(const wchar_t* text, PortTarget* target) {
    unsigned int length = WideLength(text, kMaxPortName);
    unsigned int end = 0;
    while (end < length && text[end] != kOptionSeparator) ++end;
    wchar_t address[kMaxPortName];
    CopyWide(address, kMaxPortName, text, end);
    PortNameProblem problem = ParseTcp(address, target);
    return problem == PortNameProblem::None ? ParseT38Options(text, end, length, target, false) : problem;
}

PortNameProblem ParseForm(const wchar_t* text, PortTarget* target) {
    if (EqualsIgnoreCase(text, kLoopName)) {
        target->kind = PortKind::Loop;
        return PortNameProblem::None;
    }
    if (StartsWithIgnoreCase(text, kTcpPrefix)) {
        target->kind = PortKind::Tcp;
        return ParseTcp(text + LengthOf(kTcpPrefix), target);
    }
    if (StartsWithIgnoreCase(text, kRfc2217Prefix)) {
        target->kind = PortKind::Rfc2217;
        return ParseRfc2217(text + LengthOf(kRfc2217Prefix), target);
    }
    if (StartsWithIgnoreCase(text, kT38UdpPrefix)) {
        target->kind = PortKind::T38Udp;
        return ParseT38Udp(text + LengthOf(kT38UdpPrefix), target);
    }
    if (StartsWithIgnoreCase(text, kT38SipPrefix)) {
        target->kind = PortKind::T38Sip;
        return ParseT38Sip(text + LengthOf(kT38SipPrefix), target);
    }
    target->kind = PortKind::Serial;
    if (StartsWithIgnoreCase(text, kDevicePrefix)) text += LengthOf(kDevicePrefix);
    if (!StartsWithIgnoreCase(text, kComPrefix)) return PortNameProblem::UnknownForm;
    return ParseSerial(text, target);
}

}  // namespace

PortNameProblem CheckPortName(const wchar_t* text, PortTarget* target) {
    if (!text || !target) return PortNameProblem::Missing;
    unsigned int length = WideLength(text, kMaxPortName);
    if (length == 0) return PortNameProblem::Missing;
    if (length >= kMaxPortName) return PortNameProblem::TooLong;
    *target = PortTarget();  // nothing of a name judged before stays
    CopyWide(target->name, kMaxPortName, text, length);
    return ParseForm(text, target);
}

bool ParsePortName(const wchar_t* text, PortTarget* target) {
    return CheckPortName(text, target) == PortNameProblem::None;
}

const wchar_t* DescribePortNameProblem(PortNameProblem problem) {
    switch (problem) {
        case PortNameProblem::None: return L"";
        case PortNameProblem::Missing: return L"the port name is empty";
        case PortNameProblem::TooLong: return L"the port name is too long (259 characters at most)";
        case PortNameProblem::UnknownForm:
            return L"not a port name: use loop, COMn[:BAUD][:FLOW], \\\\.\\COMn[:BAUD][:FLOW], tcp:HOST:PORT, "
                   L"rfc2217:HOST:PORT[:BAUD][:FLOW], t38:udp:HOST:PORT[,local=PORT][,redundancy=N][,version=V] or "
                   L"t38:sip:USER@HOST[:PORT][,OPTION]...";
        case PortNameProblem::ComNumber: return L"the serial port number must lie in 1-4096";
        case PortNameProblem::LineSettings:
            return L"after the port only :BAUD (a number) and then :FLOW (rtscts, xonxoff or none) may follow";
        case PortNameProblem::BaudRate: return L"BAUD must lie in 1-4000000";
        case PortNameProblem::NoTcpPort: return L"the host needs a :PORT after it";
        case PortNameProblem::TcpPort: return L"the TCP port must be a number in 1-65535";
        case PortNameProblem::Host: return L"the host is empty or its [brackets] do not close";
        case PortNameProblem::T38Option:
            return L"after t38:udp:HOST:PORT only ,local=PORT (1-65535), ,redundancy=N (0-8), ,version=V (0-3), "
                   L",pace=0|1 and last ,capture=FILE may follow";
        case PortNameProblem::SipUser:
            return L"t38:sip: needs USER@ before the host, USER made of letters, digits and -.!%*_+`'~";
        case PortNameProblem::SipOption:
            return L"after t38:sip:USER@HOST[:PORT] only ,password=SECRET, ,auth=NAME, ,register=SECONDS (1-86400), "
                   L",local=PORT, ,media=PORT (1-65535), ,ring=SECONDS (1-600), ,redundancy=N (0-8) and ,version=V "
                   L"(0-3) may follow";
    }
    return L"not a port name";
}

}  // namespace Devices
