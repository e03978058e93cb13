// What a fax session is asked to do and what it reports back. Nothing here is global: a
// program may run sessions on several threads at once, each on its own channel.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "fax/modem/StopSignal.h"
#include "fax/page/PageCoder.h"
#include "fax/page/PageImage.h"
#include "fax/page/PageLimits.h"
#include "fax/session/PageQuality.h"

namespace Fax {

enum class SessionOutcome {
    Confirmed,     // every page confirmed (MCF or RTP)
    NoAnswer,      // no answer, busy, no carrier, no dial tone; for a receiver: no call
    Refused,       // the remote hung up in phase B or nothing in common
    Failed,        // line lost or protocol failure mid-session
    PagesRefused,  // a page refused (RTN) was never confirmed: resent too often, or the caller gave up
    PageLimit,     // a receiver took as many pages as it may in one session and ended the call
    PageFile,      // a page received could not be kept (its file could not be written)
    ChannelOpen,   // OpenBulk failed
    CaptureFile,   // the capture file could not be created; nothing was dialled
    Interrupted,   // a stop was raised (Ctrl-C): the call ended early, DCN and ATH when one was up
};

struct SendOptions {
    static constexpr bool kCalling = true;  // the X bit of this side's commands (T.30 5.3.6.1)
    std::string port;
    std::string number;
    std::vector<PageImage> pages;  // each with its own resolution
    unsigned maxBitsPerSecond = 14400;
    std::string localId;
    unsigned timeoutSeconds = 0;             // the whole session at most (0: no limit; each page has its own)
    std::string capturePath;                 // empty: no capture
    bool ecm = true;                         // error correction mode when the remote offers it
    bool ecmSmallFrames = false;             // its frames of 64 octets instead of 256
    PageCoding maxCoding = PageCoding::Mmr;  // the best coding to use (MMR only with ECM)
    const StopSignal* stop = nullptr;        // raised: the session ends at its next wait
};

// Takes a page the receiver kept (MCF or RTP) the moment it is confirmed; false with a reason
// ends the session (the page could not be kept).
using PageKeeper = std::function<bool(const PageImage& page, std::string& error)>;

// Pages one receive session takes at most by default; at the limit it ends the call. A session
// takes no more than one page file holds, so that its file is one the page-file reader takes.
constexpr unsigned kDefaultMaxPages = kMaxPagesPerFile;
constexpr unsigned kMaxPagesLimit = kMaxPagesPerFile;

struct ReceiveOptions {
    static constexpr bool kCalling = false;
    std::string port;
    std::string localId;
    unsigned rings = 1;
    unsigned maxBitsPerSecond = 14400;
    unsigned timeoutSeconds = 0;  // the whole session at most, the wait for the call included (0: none)
    std::string capturePath;
    bool ecm = true;                         // error correction mode offered in DIS
    PageCoding maxCoding = PageCoding::Mmr;  // the best coding offered in DIS (MMR only with ECM)
    PageQualityPolicy quality;
    unsigned maxPages = kDefaultMaxPages;
    PageKeeper keepPage;  // required: the session holds no page once it is confirmed
    const StopSignal* stop = nullptr;
};

// A page answered other than MCF: refused (RTN) or kept with a retrain asked (RTP).
struct PageEvent {
    unsigned page = 0;     // 1 for the first page of the session
    uint8_t response = 0;  // T30::kRtn or kRtp; kEor for a page with a block given up
};

struct SessionReport {
    SessionOutcome outcome = SessionOutcome::Failed;
    std::string reason;      // why, when not confirmed
    uint32_t openError = 0;  // ChannelOpen: the system's code OpenBulk left (0: none)
    unsigned pagesConfirmed = 0;
    unsigned pagesTotal = 0;
    unsigned bitsPerSecond = 0;  // the last rate trained (0 before phase B)
    bool fine = false;
    bool ecm = false;                    // the pages went in error correction mode
    PageCoding coding = PageCoding::Mh;  // the pages' coding on the line
    double seconds = 0;                  // the whole session, a receiver's wait for the call included
    double waitSeconds = -1;             // a receiver's wait for the call (negative: no call came)
    std::string remoteId;
    std::vector<PageEvent> pageEvents;  // in the order they happened
};

// One progress line per event worth telling (dialling, rate, each page); no line end.
using ProgressSink = std::function<void(const std::string& line)>;

// "fax send: 3 of 3 pages confirmed, 14400 bit/s, fine, MR, 31.2 s, remote "5551212"" (and the
// reason when the session did not succeed); pages refused or kept with a retrain are named
// after the count: "0 of 1 pages confirmed (page 1 refused 3 times (RTN)), ..."; "nothing
// negotiated" when phase B never ended; a receiver's line tells its wait for the call and the
// call's own time apart.
std::string SummaryLine(const char* what, const SessionReport& report);

}  // namespace Fax
