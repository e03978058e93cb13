#include "PortName.h"

#include "WideText.h"

namespace Devices {

namespace {

const wchar_t kLoopName[] = L"loop";
const wchar_t kTcpPrefix[] = L"tcp:";
const wchar_t kComPrefix[] = L"COM";
const wchar_t kDevicePrefix[] = L"\\\\.\\";
const unsigned long kMaxComNumber = 255;
const unsigned long kMaxBaudRate = 4000000;
const unsigned long kMaxTcpPort = 65535;
const wchar_t kHardwareFlow[] = L"rtscts";
const wchar_t kNoFlow[] = L"none";

unsigned int CountDigits(const wchar_t* text) {
    unsigned int n = 0;
    while (text[n] >= L'0' && text[n] <= L'9') ++n;
    return n;
}

// ":FLOW" at text, or nothing.
bool ParseFlow(const wchar_t* text, PortTarget* target) {
    if (*text == 0) return true;
    if (*text != L':') return false;
    if (EqualsIgnoreCase(text + 1, kHardwareFlow)) target->flow = FlowControl::Hardware;
    else if (EqualsIgnoreCase(text + 1, kNoFlow)) target->flow = FlowControl::None;
    else return false;
    return true;
}

// "COMn[:BAUD][:FLOW]" at text; fills the device path, the baud rate and the flow control.
bool ParseSerial(const wchar_t* text, PortTarget* target) {
    if (!StartsWithIgnoreCase(text, kComPrefix)) return false;
    const wchar_t* digits = text + 3;
    unsigned int count = CountDigits(digits);
    unsigned long number = 0;
    if (!ParseDecimal(digits, count, 1, kMaxComNumber, &number)) return false;
    const wchar_t* rest = digits + count;
    unsigned int baudDigits = *rest == L':' ? CountDigits(rest + 1) : 0;
    if (baudDigits > 0) {
        if (!ParseDecimal(rest + 1, baudDigits, 1, kMaxBaudRate, &target->baudRate)) return false;
        rest += 1 + baudDigits;
    } else if (rest[0] == L':' && rest[1] == 0) {
        ++rest;  // "COM1:" as Windows writes it
    }
    if (!ParseFlow(rest, target)) return false;
    wchar_t* path = target->devicePath;
    const unsigned int prefixLength = 4;
    CopyWide(path, kMaxPortName, kDevicePrefix, prefixLength);
    CopyWide(path + prefixLength, kMaxPortName - prefixLength, L"COM", 3);
    return CopyWide(path + prefixLength + 3, kMaxPortName - prefixLength - 3, digits, count);
}

// "HOST:PORT" at text: the port after the last colon, [brackets] around an IPv6 host.
bool ParseTcp(const wchar_t* text, PortTarget* target) {
    unsigned int length = WideLength(text, kMaxPortName);
    unsigned int colon = length;
    while (colon > 0 && text[colon - 1] != L':') --colon;
    if (colon < 2) return false;  // no colon, or an empty host
    const wchar_t* port = text + colon;
    unsigned int portDigits = length - colon;
    unsigned long number = 0;
    if (!ParseDecimal(port, portDigits, 1, kMaxTcpPort, &number)) return false;
    const wchar_t* host = text;
    unsigned int hostLength = colon - 1;
    if (host[0] == L'[') {
        if (hostLength < 3 || host[hostLength - 1] != L']') return false;
        ++host;
        hostLength -= 2;
    }
    return CopyWide(target->host, kMaxHostName, host, hostLength) &&
           CopyWide(target->service, sizeof(target->service) / sizeof(wchar_t), port, portDigits);
}

}  // namespace

bool ParsePortName(const wchar_t* text, PortTarget* target) {
    if (!text || !target) return false;
    unsigned int length = WideLength(text, kMaxPortName);
    if (length == 0 || length >= kMaxPortName) return false;
    CopyWide(target->name, kMaxPortName, text, length);
    if (EqualsIgnoreCase(text, kLoopName)) {
        target->kind = PortKind::Loop;
        return true;
    }
    if (StartsWithIgnoreCase(text, kTcpPrefix)) {
        target->kind = PortKind::Tcp;
        return ParseTcp(text + 4, target);
    }
    target->kind = PortKind::Serial;
    if (StartsWithIgnoreCase(text, kDevicePrefix)) return ParseSerial(text + 4, target);
    return ParseSerial(text, target);
}

}  // namespace Devices
