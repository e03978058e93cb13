// The timeline in the trace-event format that Perfetto UI and chrome://tracing open:
// {"traceEvents":[...]}, each call a complete event ("ph":"X", ts and dur in microseconds),
// each mark and unpaired line an instant event, and a name for each process and thread
// (metadata events) where they first appear. Written as the events come.
#pragma once
#include <set>

#include "tools/logview/OutputStream.h"
#include "tools/logview/TimelineEvent.h"

namespace LogView {

class TraceEventWriter : public TimelineSink {
public:
    explicit TraceEventWriter(OutputStream& out);
    void OnEvent(const TimelineEvent& event) override;
    void Finish();

private:
    void Begin(std::string& line);
    void NameLane(const Lane& lane);
    OutputStream& m_out;
    bool m_first = true;
    std::set<Lane> m_named;  // lanes whose process and thread names went out
};

}  // namespace LogView
