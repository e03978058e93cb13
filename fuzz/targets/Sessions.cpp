// Whole fax sessions, sending and receiving, over a scripted modem behind the six channel
// functions: what the modem answers comes from the input, released as the session writes its
// commands, frames and data. The line runs on a clock of its own (the client's clock seam,
// fax/capture/PerformanceClock.h, is the line's here): a wait for input moves it on as the
// DLL's waits take time (BytesAvailable 200 ms, ReadBulk 1 s), so the session's timers run
// as they would on a real line, in microseconds of real time. Oracles: the session ends,
// within its time-out and the hang-up after it; its report adds up (pages confirmed of pages
// sent, an outcome with a reason, a rate of T.30's, received pages bounded).
//
// Input: one byte of options (bit 0: receive, else send; bit 1: a fine page; bit 2: ECM),
// then records: <commands> <delay in 10 ms> <length, 2 bytes little-endian> <bytes>: after
// that many more commands (writes that start with AT or end in DLE ETX), and the delay, the
// modem sends the bytes. fuzz/session_seeds.py makes such scripts from real captures.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "fax/capture/PerformanceClock.h"
#include "fax/session/ReceiveSession.h"
#include "fax/session/SendSession.h"
#include "fuzz/targets/FuzzCheck.h"

using namespace Fax;

namespace {

constexpr unsigned kTimeoutSeconds = 60;
constexpr unsigned kMostPages = 8;  // a receiver's page limit
// After its time-out a session still hangs up: an abort, ATH and their answers.
constexpr uint64_t kHangUpAllowanceUs = 30 * 1000000ull;
constexpr uint64_t kAvailableWaitUs = 200 * 1000;  // what BytesAvailable waits when nothing is there
constexpr uint64_t kReadWaitUs = 1000 * 1000;      // what ReadBulk waits (time-out B)
// Calls of the six functions that may pass without the line's clock moving: more is a
// busy loop.
constexpr unsigned kMostCallsWithoutTime = 100000;

struct Answer {
    unsigned commands;
    uint64_t delayUs;
    std::vector<uint8_t> bytes;
};

// The modem at the other end of the channel, and the line's clock.
struct ScriptedLine {
    std::deque<Answer> script;
    std::deque<uint8_t> waiting;  // sent by the modem, not read yet
    unsigned commandsSeen = 0;    // since the last answer was released
    bool gateOpen = false;        // the next answer's commands are in; it is due at dueUs
    uint64_t dueUs = 0;
    uint64_t nowUs = 1000000;
    unsigned callsWithoutTime = 0;

    void Call() {
        FUZZ_CHECK(++callsWithoutTime < kMostCallsWithoutTime, "the session calls the channel without time passing");
    }
    void Advance(uint64_t us) {
        nowUs += us;
        callsWithoutTime = 0;
    }
    void OpenGate() {
        if (!gateOpen && !script.empty() && commandsSeen >= script.front().commands) {
            gateOpen = true;
            dueUs = nowUs + script.front().delayUs;
        }
    }
    void ReleaseDue() {
        OpenGate();
        while (gateOpen && nowUs >= dueUs) {
            waiting.insert(waiting.end(), script.front().bytes.begin(), script.front().bytes.end());
            script.pop_front();
            gateOpen = false;
            commandsSeen = 0;
            OpenGate();
        }
    }
    // Waits up to us for something to arrive, as the channel's waits do.
    void Wait(uint64_t us) {
        ReleaseDue();
        if (!waiting.empty()) return;
        Advance(gateOpen && dueUs > nowUs && dueUs - nowUs < us ? dueUs - nowUs : us);
        ReleaseDue();
    }
    void Written(const uint8_t* data, size_t size) {
        const bool command = size >= 2 && data[0] == 'A' && data[1] == 'T';
        if (command && std::getenv("FUZZ_SESSION_PROGRESS")) {
            std::fprintf(stderr, "%8.3f s  > %.*s\n", nowUs / 1e6, static_cast<int>(size - 1),
                         reinterpret_cast<const char*>(data));
        }
        const bool endOfBlock = size >= 2 && data[size - 2] == 0x10 && data[size - 1] == 0x03;
        if (command || endOfBlock) ++commandsSeen;
        ReleaseDue();
    }
};

// A line per thread: sanitize/SessionThreads.cpp runs sessions on many threads at once.
thread_local ScriptedLine* g_line = nullptr;

TrelBool OpenLine(const char*) {
    g_line->Call();
    return 1;
}
TrelBool WriteLine(const void* buffer, TrelCount* length) {
    g_line->Call();
    if (!buffer || !length) return 0;
    g_line->Written(static_cast<const uint8_t*>(buffer), *length);
    return 1;
}
TrelCount AvailableOnLine() {
    g_line->Call();
    g_line->Wait(kAvailableWaitUs);
    return static_cast<TrelCount>(g_line->waiting.size());
}
TrelBool ReadLine(void* buffer, TrelCount* length) {
    g_line->Call();
    if (!buffer || !length) return 0;
    g_line->Wait(kReadWaitUs);
    TrelCount given = std::min<TrelCount>(*length, static_cast<TrelCount>(g_line->waiting.size()));
    std::copy_n(g_line->waiting.begin(), given, static_cast<uint8_t*>(buffer));
    g_line->waiting.erase(g_line->waiting.begin(), g_line->waiting.begin() + given);
    *length = given;
    return 1;
}
TrelBool FlushLine() {
    g_line->Call();
    g_line->waiting.clear();
    return 1;
}
TrelBool CloseLine() { return 1; }

std::deque<Answer> ParseScript(const uint8_t* data, size_t size) {
    std::deque<Answer> script;
    for (size_t at = 0; at + 4 <= size;) {
        Answer answer;
        answer.commands = data[at];
        answer.delayUs = data[at + 1] * 10000ull;
        const size_t length = data[at + 2] | data[at + 3] << 8;
        at += 4;
        const size_t take = std::min(length, size - at);
        answer.bytes.assign(data + at, data + at + take);
        at += take;
        script.push_back(std::move(answer));
    }
    return script;
}

PageImage TestPage(bool fine) {
    PageImage page;
    page.width = kFaxLineWidth;
    page.height = 40;
    page.fine = fine;
    page.bits.assign(page.Stride() * page.height, 0);
    for (unsigned y = 0; y < page.height; ++y) page.bits[y * page.Stride() + y % page.Stride()] = 0xF0;
    return page;
}

void CheckPage(const PageImage& page) {
    FUZZ_CHECK(
        page.width == kFaxLineWidth && page.height <= kMaxPageLines && page.bits.size() == page.Stride() * page.height,
        "a received page is bounded");
}

void CheckReport(const SessionReport& report, size_t pagesSent, unsigned pagesKept, bool receiving) {
    FUZZ_CHECK(report.pagesConfirmed <= report.pagesTotal, "no more pages confirmed than there are");
    if (!receiving) FUZZ_CHECK(report.pagesTotal == pagesSent, "a sender's total is the pages it has");
    if (receiving) FUZZ_CHECK(pagesKept == report.pagesConfirmed, "every confirmed page was kept, and no other");
    FUZZ_CHECK((report.outcome == SessionOutcome::Confirmed) == report.reason.empty(), "a failure has its reason");
    if (report.outcome == SessionOutcome::Confirmed && !receiving) {
        FUZZ_CHECK(report.pagesConfirmed == report.pagesTotal, "a confirmed session confirmed every page");
    }
    const unsigned rates[] = {0, 2400, 4800, 7200, 9600, 12000, 14400};
    FUZZ_CHECK(std::find(std::begin(rates), std::end(rates), report.bitsPerSecond) != std::end(rates),
               "the rate is one of T.30's");
    FUZZ_CHECK(!SummaryLine(receiving ? "fax receive" : "fax send", report).empty(), "a summary line");
}

}  // namespace

// The client's clock is the line's.
namespace Fax {
uint64_t PerformanceMicroseconds() { return g_line ? g_line->nowUs : 0; }
void PauseMilliseconds(uint32_t milliseconds) {
    if (g_line) g_line->Advance(milliseconds * 1000ull);
}
}  // namespace Fax

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    ScriptedLine line;
    line.script = ParseScript(data + 1, size - 1);
    g_line = &line;
    BulkExports bulk;
    bulk.OpenBulk = OpenLine;
    bulk.WriteBulk = WriteLine;
    bulk.BytesAvailable = AvailableOnLine;
    bulk.ReadBulk = ReadLine;
    bulk.FlushBulk = FlushLine;
    bulk.CloseBulk = CloseLine;
    const bool receiving = (data[0] & 1) != 0;
    const uint64_t start = line.nowUs;
    // FUZZ_SESSION_PROGRESS=1: the session's progress lines on stderr, to follow a finding.
    ProgressSink progress;
    if (std::getenv("FUZZ_SESSION_PROGRESS")) {
        progress = [](const std::string& text) {
            std::fprintf(stderr, "%8.3f s  %s\n", g_line ? g_line->nowUs / 1e6 : 0.0, text.c_str());
        };
    }
    SessionReport report;
    unsigned pagesKept = 0;
    if (receiving) {
        ReceiveOptions options;
        options.port = "scripted";
        options.timeoutSeconds = kTimeoutSeconds;
        options.ecm = (data[0] & 4) != 0;
        options.maxPages = kMostPages;
        options.keepPage = [&pagesKept](const PageImage& page, std::string&) {
            CheckPage(page);
            FUZZ_CHECK(++pagesKept <= kMostPages, "no more pages kept than the limit");
            return true;
        };
        report = RunReceiveSession(bulk, options, progress);
    } else {
        SendOptions options;
        options.port = "scripted";
        options.number = "5551212";
        options.pages = {TestPage((data[0] & 2) != 0)};
        options.timeoutSeconds = kTimeoutSeconds;
        options.ecm = (data[0] & 4) != 0;
        report = RunSendSession(bulk, options, progress);
    }
    const uint64_t spent = line.nowUs - start;
    g_line = nullptr;
    if (progress) progress(SummaryLine(receiving ? "fax receive" : "fax send", report));
    FUZZ_CHECK(spent <= kTimeoutSeconds * 1000000ull + kHangUpAllowanceUs, "the session ends within its time-out");
    CheckReport(report, 1, pagesKept, receiving);
    return 0;
}
