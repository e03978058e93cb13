#include "tools/logview/LogLineReader.h"

#include "tools/logview/LogMarks.h"

namespace LogView {

namespace {

const size_t kLongestLine = 64 * 1024;  // characters; a longer one is handed out in parts
const wchar_t kByteOrderMark = 0xFEFF;

}  // namespace

// Lines are taken from m_start on; what is left moves to the front only when a piece is
// added, so that taking a line costs its own length, not the length of what waits.
bool LogLineReader::TakeLine(std::wstring& line) {
    size_t end = m_pending.find(L'\n', m_scanned);
    size_t limitEnd = LimitMessageEnd(m_pending, m_start);
    size_t next = 0;
    if (limitEnd != std::wstring::npos && (end == std::wstring::npos || limitEnd < end)) {
        end = next = limitEnd;
    } else if (end != std::wstring::npos) {
        next = end + 1;
    } else if (m_pending.size() - m_start >= kLongestLine) {
        end = next = m_start + kLongestLine;
    } else {
        m_scanned = m_pending.size();
        return false;
    }
    line.assign(m_pending, m_start, end - m_start);
    m_start = m_scanned = next;
    if (!line.empty() && line.back() == L'\r' && next == end + 1) line.pop_back();
    return true;
}

bool LogLineReader::Next(std::wstring& line) {
    std::wstring piece;
    for (;;) {
        if (TakeLine(line)) return true;
        if (m_ended) break;
        if (!m_text.Read(piece)) {
            m_ended = true;
            continue;
        }
        if (!m_started && !piece.empty() && piece[0] == kByteOrderMark) piece.erase(0, 1);
        m_started = true;
        m_pending.erase(0, m_start);
        m_scanned -= m_start;
        m_start = 0;
        m_pending += piece;
    }
    if (m_start >= m_pending.size()) return false;
    line.assign(m_pending, m_start, std::wstring::npos);
    m_pending.clear();
    m_start = m_scanned = 0;
    return true;
}

}  // namespace LogView
