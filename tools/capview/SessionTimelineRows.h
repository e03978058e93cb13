// The session as the modem lane of a timeline page: commands and results in its first row,
// frames in the second, TCF and pages in the third, silences in the fourth. The times go
// through a mapping, so that they can stand on the axis of a log.
#pragma once
#include <cstdint>
#include <functional>

#include "tools/capview/SessionEvent.h"
#include "tools/logview/HtmlTimelineWriter.h"

namespace CapView {

class SessionTimelineRows : public SessionSink {
public:
    using TimeMapping = std::function<int64_t(uint64_t captureUs)>;
    SessionTimelineRows(LogView::HtmlTimelineWriter& page, TimeMapping mapping)
        : m_page(page), m_mapping(std::move(mapping)) {}
    void OnSessionEvent(const SessionEvent& event) override;

private:
    LogView::HtmlTimelineWriter& m_page;
    TimeMapping m_mapping;
};

}  // namespace CapView
