// The session as text lines: seconds since the first event, the direction, the event.
#pragma once
#include <cstdint>

#include "tools/capview/SessionEvent.h"
#include "tools/logview/OutputStream.h"

namespace CapView {

class SessionText : public SessionSink {
public:
    explicit SessionText(LogView::OutputStream& out) : m_out(out) {}
    void OnSessionEvent(const SessionEvent& event) override;

private:
    LogView::OutputStream& m_out;
    bool m_haveOrigin = false;
    uint64_t m_originUs = 0;
};

}  // namespace CapView
