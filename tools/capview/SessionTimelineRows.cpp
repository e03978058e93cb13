#include "tools/capview/SessionTimelineRows.h"

#include "tools/common/TextConversion.h"

namespace CapView {

namespace {

const char kModemLane[] = "modem";

unsigned RowOf(SessionEventKind kind) {
    switch (kind) {
        case SessionEventKind::Frame: return 1;
        case SessionEventKind::Tcf:
        case SessionEventKind::Page: return 2;
        case SessionEventKind::Silence: return 3;
        case SessionEventKind::Line: return 4;
        case SessionEventKind::Command:
        case SessionEventKind::Result:
        case SessionEventKind::Text: break;
    }
    return 0;
}

}  // namespace

void SessionTimelineRows::OnSessionEvent(const SessionEvent& event) {
    std::string direction = event.direction == '-' ? "" : std::string(1, event.direction) + " ";
    m_page.AddForeignRow(SessionEventKindName(event.kind), kModemLane, RowOf(event.kind), m_mapping(event.startUs),
                         static_cast<int64_t>(event.durationUs), Tools::Utf8ToWide(direction + event.name),
                         Tools::Utf8ToWide(direction + event.detail));
}

}  // namespace CapView
