#include "tools/capview/SessionText.h"

#include <cstdio>

namespace CapView {

void SessionText::OnSessionEvent(const SessionEvent& event) {
    if (!m_haveOrigin) {
        m_haveOrigin = true;
        m_originUs = event.startUs;
    }
    double seconds = (static_cast<double>(event.startUs) - static_cast<double>(m_originUs)) / 1e6;
    char prefix[48];
    snprintf(prefix, sizeof prefix, "%12.6f  %c  ", seconds, event.direction);
    m_out.Write(prefix + event.detail + "\n");
}

}  // namespace CapView
