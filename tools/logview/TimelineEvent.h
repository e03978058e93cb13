// What the timeline shows: traced calls (an entry line paired with its exit line) and marks
// (header blocks, queued-lines blocks, the size limit, error texts, lines left unpaired),
// each in the lane of its process and thread, on one time axis in microseconds.
#pragma once
#include <cstdint>
#include <string>

namespace LogView {

struct Lane {
    bool hasPid = false, hasTid = false;
    uint32_t pid = 0, tid = 0;
    bool operator<(const Lane& other) const {
        return hasPid != other.hasPid   ? hasPid < other.hasPid
               : pid != other.pid       ? pid < other.pid
               : hasTid != other.hasTid ? hasTid < other.hasTid
                                        : tid < other.tid;
    }
};

enum class EventType { Call, UnpairedEntry, UnpairedExit, Mark };

struct TimelineEvent {
    EventType type = EventType::Call;
    Lane lane;
    std::wstring name;          // the function, or the mark's text
    const char* markKind = "";  // for marks: "header", "queued-start", "queued-end", "queued-dropped", "limit", "error"
    int64_t startUs = 0;
    int64_t durationUs = 0;  // calls: from the exit line's Dur: when it has one, else from the clocks
    bool durationFromLog = false;
    unsigned nesting = 0;  // calls open around this one in its lane
    uint64_t firstLine = 0, lastLine = 0;
    std::wstring firstOriginal, lastOriginal;  // the entry and exit lines (a mark: its lines)
};

class TimelineSink {
public:
    virtual ~TimelineSink() = default;
    virtual void OnEvent(const TimelineEvent& event) = 0;
};

}  // namespace LogView
