// Whole lines out of the text pieces, without their CR LF (a lone LF ends a line too).
// A line longer than the bound is handed out in parts, so memory stays bounded; the size
// limit message, which the writer leaves without a line end, is split from what follows it.
#pragma once
#include <cstddef>
#include <string>

#include "tools/logview/TextPieces.h"

namespace LogView {

class LogLineReader {
public:
    explicit LogLineReader(TextPieces& text) : m_text(text) {}
    bool Next(std::wstring& line);

private:
    bool TakeLine(std::wstring& line);

    TextPieces& m_text;
    std::wstring m_pending;
    size_t m_start = 0;    // where the next line begins in m_pending
    size_t m_scanned = 0;  // up to here m_pending holds no line end
    bool m_ended = false;
    bool m_started = false;  // the byte-order mark counts only at the very start
};

}  // namespace LogView
