// What a port name denotes. Accepted forms (letters in any case):
//   loop                  an in-memory echo device
//   COMn[:BAUD][:FLOW]    serial port n (1..4096), opened as \\.\COMn; BAUD defaults to
//                         115200; FLOW "rtscts", "xonxoff" or "none" overrides the
//                         selector's flow control
//   \\.\COMn[:BAUD][:FLOW] the same, in the device-path form
//   tcp:HOST:PORT         a TCP connection; HOST a name, an IPv4 address or [IPv6]
//   rfc2217:HOST:PORT[:BAUD][:FLOW]
//                         a serial port behind a network serial server (Telnet with the
//                         COM-PORT-OPTION); HOST as for tcp:, BAUD and FLOW as for COMn
//   t38:udp:HOST:PORT[,local=PORT][,redundancy=N][,version=V][,pace=0|1][,capture=FILE]
//                         a virtual Class 1 fax modem whose line is T.38 over UDPTL to a
//                         fixed peer: sending to HOST:PORT (an IPv4 address or a name),
//                         listening on local (default PORT), N secondary IFPs per datagram
//                         (0..8, default 3), T.38 version V (0..3, default 0); pace=0 for a
//                         peer that takes packets as fast as they come; capture, the
//                         rest of the name, a file the line's IFP packets are recorded in
//   t38:sip:USER@HOST[:PORT][,password=SECRET][,auth=NAME][,register=SECONDS][,local=PORT]
//           [,media=PORT][,ring=SECONDS][,redundancy=N][,version=V]
//                         the same modem with its calls set up by SIP: USER is the line's own
//                         number (From, Contact, what it registers), HOST:PORT (default 5060)
//                         the SIP server (proxy and registrar, or the far end itself), ATDn
//                         calls sip:n@HOST:PORT; password (and auth, the digest user, default
//                         USER) answer challenges; register keeps the line registered for
//                         SECONDS (1..86400, refreshed halfway); local is the SIP port (default
//                         5060), media the UDPTL port (default any free one), ring how long a
//                         call may ring before NO ANSWER (1..600, default 60)
// Anything else, and names of kMaxPortName characters or more, denote no device.
//
// This parser is compiled into the device library and into the tools, so that a tool
// says exactly what the library thinks of a name. It uses nothing but WideText.
#pragma once
#include "t38/CallControl.h"

namespace Devices {

const unsigned int kMaxPortName = 260;
const unsigned int kMaxHostName = 256;
const unsigned int kMaxServiceText = 8;
const unsigned long kDefaultBaudRate = 115200;
const unsigned long kMaxBaudRate = 4000000;
const unsigned long kMaxComNumber = 4096;  // the highest number Windows gives a COM port
const unsigned long kMaxTcpPort = 65535;
const unsigned int kMaxSipPart = 64;  // t38:sip:'s user, password and digest user

enum class PortKind { Loop, Serial, Tcp, Rfc2217, T38Udp, T38Sip };
enum class FlowControl { BySelector, Hardware, XonXoff, None };

// Why a text is not a port name.
enum class PortNameProblem {
    None,
    Missing,       // a null pointer or an empty text
    TooLong,       // kMaxPortName characters or more
    UnknownForm,   // none of the forms above
    ComNumber,     // COMn with n outside 1..kMaxComNumber
    LineSettings,  // something after the port that is neither :BAUD nor :FLOW
    BaudRate,      // BAUD outside 1..kMaxBaudRate
    NoTcpPort,     // HOST without :PORT
    TcpPort,       // PORT not a number in 1..65535
    Host,          // an empty host, or brackets that do not close
    T38Option,     // after t38:udp:HOST:PORT something that is not one of its options
    SipUser,       // t38:sip: without USER@, or USER not letters, digits and -.!%*_+`'~
    SipOption,     // after t38:sip:USER@HOST[:PORT] something that is not one of its options
};

struct PortTarget {
    PortKind kind = PortKind::Loop;
    wchar_t name[kMaxPortName] = {};        // as given, for descriptions
    wchar_t devicePath[kMaxPortName] = {};  // serial: \\.\COMn
    wchar_t host[kMaxHostName] = {};        // tcp, rfc2217, t38:udp
    wchar_t service[kMaxServiceText] = {};  // tcp, rfc2217, t38:udp: the port number as text
    unsigned long baudRate = kDefaultBaudRate;
    FlowControl flow = FlowControl::BySelector;
    unsigned long localPort = 0;                       // t38:udp: the port listened on (0: the same as PORT);
                                                       // t38:sip: the SIP port (0: 5060)
    unsigned long redundancy = kT38DefaultRedundancy;  // t38:udp
    unsigned long t38Version = 0;                      // t38:udp, t38:sip
    wchar_t sipUser[kMaxSipPart] = {};                 // t38:sip
    wchar_t sipPassword[kMaxSipPart] = {};             // t38:sip: empty when none
    wchar_t sipAuthUser[kMaxSipPart] = {};             // t38:sip: empty for sipUser
    unsigned long registerSeconds = 0;                 // t38:sip: 0 for no REGISTER
    unsigned long mediaPort = 0;                       // t38:sip: 0 for any free port
    unsigned long ringSeconds = 0;                     // t38:sip: 0 for the user agent's own (60 s)
    wchar_t capturePath[kMaxPortName] = {};            // t38:udp, t38:sip: the line's capture (empty: none)
    unsigned long paced = 1;                           // t38:udp, t38:sip: 0 for results and data unpaced
};

// Fills target from a zero-terminated port name; says what is wrong when the name
// denotes no device (target is then unspecified).
PortNameProblem CheckPortName(const wchar_t* text, PortTarget* target);

// The same, as a yes or no.
bool ParsePortName(const wchar_t* text, PortTarget* target);

// One sentence in English for a problem (empty for None), without a final full stop.
const wchar_t* DescribePortNameProblem(PortNameProblem problem);

}  // namespace Devices
