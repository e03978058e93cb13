// What a port name denotes. Accepted forms (letters in any case):
//   loop                  an in-memory echo device
//   COMn[:BAUD][:FLOW]    serial port n (1..255), opened as \\.\COMn; BAUD defaults to
//                         115200; FLOW "rtscts" or "none" overrides the selector's flow control
//   \\.\COMn[:BAUD][:FLOW] the same, in the device-path form
//   tcp:HOST:PORT         a TCP connection; HOST a name, an IPv4 address or [IPv6]
// Anything else, and names of kMaxPortName characters or more, denote no device.
#pragma once

namespace Devices {

const unsigned int kMaxPortName = 260;
const unsigned int kMaxHostName = 256;
const unsigned long kDefaultBaudRate = 115200;

enum class PortKind { Loop, Serial, Tcp };
enum class FlowControl { BySelector, Hardware, None };

struct PortTarget {
    PortKind kind = PortKind::Loop;
    wchar_t name[kMaxPortName] = {};        // as given, for descriptions
    wchar_t devicePath[kMaxPortName] = {};  // serial: \\.\COMn
    wchar_t host[kMaxHostName] = {};        // tcp
    wchar_t service[8] = {};                // tcp: the port number as text
    unsigned long baudRate = kDefaultBaudRate;
    FlowControl flow = FlowControl::BySelector;
};

// Fills target from a zero-terminated port name; false when the name denotes no device.
bool ParsePortName(const wchar_t* text, PortTarget* target);

}  // namespace Devices
