// What a capture shows of a fax session: AT commands and result codes, T.30 frames,
// TCF and page data in summary, and silences on the line, each with its time.
#pragma once
#include <cstdint>
#include <string>

namespace CapView {

enum class SessionEventKind { Command, Result, Frame, Tcf, Page, Silence, Line, Text };  // Line: a T.38 line's IFP

struct SessionEvent {
    SessionEventKind kind = SessionEventKind::Text;
    uint64_t startUs = 0;     // on the performance counter, as the capture has it
    uint64_t durationUs = 0;  // data and silences; 0 for what has no length of its own
    char direction = '-';     // 'T' to the modem, 'R' from it, '-' neither
    std::string name;         // "AT+FTH=3", "OK", "DCS", "TCF", "page 1", "silence"
    std::string detail;       // the whole description
};

class SessionSink {
public:
    virtual ~SessionSink() = default;
    virtual void OnSessionEvent(const SessionEvent& event) = 0;
};

const char* SessionEventKindName(SessionEventKind kind);

}  // namespace CapView
