// The timeline in the trace-event format that Perfetto UI and chrome://tracing open:
// {"traceEvents":[...]}, each call a complete event ("ph":"X", ts and dur in microseconds),
// each mark and unpaired line an instant event. Written as the events come.
#pragma once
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
    OutputStream& m_out;
    bool m_first = true;
};

}  // namespace LogView
