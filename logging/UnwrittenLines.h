// Lines kept in memory while the log file cannot be opened, oldest first.
// Bounded by count and by characters, so a log file that stays unavailable cannot
// grow the process without limit; lines beyond the bound are only counted.
#pragma once
#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>

namespace OrvikLogging {

class CUnwrittenLines {
public:
    static constexpr size_t kMaxLines = 4096;
    static constexpr size_t kMaxChars = 1024 * 1024;

    bool empty() const { return m_lines.empty() && m_dropped == 0; }
    size_t size() const { return m_lines.size(); }
    uint32_t dropped() const { return m_dropped; }
    // Lines waiting to be written, kept or only counted. Between flushes the queue holds
    // the start marker and lines only (a flush adds its markers and empties it at once).
    uint32_t WaitingLines() const {
        const size_t kept = m_lines.empty() ? 0 : m_lines.size() - 1;
        return static_cast<uint32_t>(kept) + m_dropped;
    }

    // Keeps the line if the bound allows, else counts it as dropped.
    void Push(std::wstring line) {
        if (m_lines.size() >= kMaxLines || m_chars + line.size() > kMaxChars) {
            ++m_dropped;
            return;
        }
        m_chars += line.size();
        m_lines.push_back(std::move(line));
    }
    // The end marker and the final drop notice must fit whatever the bound says.
    void PushUnbounded(std::wstring line) {
        m_chars += line.size();
        m_lines.push_back(std::move(line));
    }
    const std::wstring& Front() const { return m_lines.front(); }
    void PopFront() {
        m_chars -= m_lines.front().size();
        m_lines.pop_front();
    }
    uint32_t TakeDropped() {
        uint32_t dropped = m_dropped;
        m_dropped = 0;
        return dropped;
    }
    void Clear() {
        m_lines.clear();
        m_chars = 0;
        m_dropped = 0;
    }

private:
    std::deque<std::wstring> m_lines;
    size_t m_chars = 0;
    uint32_t m_dropped = 0;
};

}  // namespace OrvikLogging
