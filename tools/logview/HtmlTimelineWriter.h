// The timeline as one self-contained HTML page: the events stream into an embedded
// <script type="application/json" id="calls"> block as they come, and the page's own
// script draws them (a lane per process and thread, zoom and pan, the original lines on
// hover and click). Nothing is fetched.
#pragma once
#include <string>

#include "tools/logview/OutputStream.h"
#include "tools/logview/TimelineEvent.h"

namespace LogView {

class HtmlTimelineWriter : public TimelineSink {
public:
    HtmlTimelineWriter(OutputStream& out, const std::wstring& title);
    void OnEvent(const TimelineEvent& event) override;
    // A row for a lane that is not a process's (the modem of a capture): type, lane label,
    // row within the lane, start and duration in microseconds, name, details.
    void AddForeignRow(const char* type, const char* lane, unsigned row, int64_t startUs, int64_t durationUs,
                       const std::wstring& name, const std::wstring& detail);
    // timeSource names the clock the axis follows ("counter", "clock", ...).
    void Finish(const char* timeSource);

private:
    void BeginRow(std::string& row);
    OutputStream& m_out;
    bool m_first = true;
};

// The fixed parts of the page: everything before the data, and everything after it.
const char* TimelinePageHead();
const char* TimelinePageTail();

}  // namespace LogView
