// What a fax session is asked to do and what it reports back. Nothing here is global: a
// program may run sessions on several threads at once, each on its own channel.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "fax/page/PageImage.h"

namespace Fax {

enum class SessionOutcome {
    Confirmed,    // every page confirmed (MCF or RTP)
    NoAnswer,     // no answer, busy, no carrier, no dial tone; for a receiver: no call
    Refused,      // the remote hung up in phase B or nothing in common
    Failed,       // line lost or protocol failure mid-session, RTN on a page already resent
    ChannelOpen,  // OpenBulk failed
    CaptureFile,  // the capture file could not be created; nothing was dialled
};

struct SendOptions {
    std::string port;
    std::string number;
    std::vector<PageImage> pages;   // each with its own resolution
    unsigned maxBitsPerSecond = 14400;
    std::string localId;
    unsigned timeoutSeconds = 600;  // the whole session
    std::string capturePath;        // empty: no capture
    bool ecm = true;                // error correction mode when the remote offers it
    bool ecmSmallFrames = false;    // its frames of 64 octets instead of 256
};

struct ReceiveOptions {
    std::string port;
    std::string localId;
    unsigned rings = 1;
    unsigned maxBitsPerSecond = 14400;
    unsigned timeoutSeconds = 600;
    std::string capturePath;
    bool ecm = true;                // error correction mode offered in DIS
};

struct SessionReport {
    SessionOutcome outcome = SessionOutcome::Failed;
    std::string reason;               // why, when not confirmed
    unsigned pagesConfirmed = 0;
    unsigned pagesTotal = 0;
    unsigned bitsPerSecond = 0;       // the last rate trained (0 before phase B)
    bool fine = false;
    bool ecm = false;                 // the pages went in error correction mode
    double seconds = 0;
    std::string remoteId;
    std::vector<PageImage> received;  // a receiver's pages, also those of an unfinished session
};

// One progress line per event worth telling (dialling, rate, each page); no line end.
using ProgressSink = std::function<void(const std::string& line)>;

// "fax send: 3 of 3 pages confirmed, 14400 bit/s, fine, 31.2 s, remote "5551212"" (and the
// reason when the session did not succeed).
std::string SummaryLine(const char* what, const SessionReport& report);

}  // namespace Fax
