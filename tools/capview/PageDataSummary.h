// Counts what passes as TCF or page data, without keeping it: bytes, coded lines (an EOL
// after a line that had data; bits LSB first, as on the line), first and last time.
#pragma once
#include <cstdint>
#include <string>

namespace CapView {

class PageDataSummary {
public:
    void Start(uint64_t timeUs);
    void Add(uint8_t byte);
    void Seen(uint64_t timeUs) { m_lastUs = timeUs; }
    uint64_t StartUs() const { return m_firstUs; }
    uint64_t DurationUs() const { return m_lastUs > m_firstUs ? m_lastUs - m_firstUs : 0; }
    // "2700 bytes, 1.500 s, 14400 bit/s" (and ", 1143 lines" for a page).
    std::string Describe(bool withLines) const;

private:
    uint64_t m_firstUs = 0, m_lastUs = 0;
    uint64_t m_bytes = 0, m_lines = 0;
    unsigned m_zeros = 0;
    bool m_lineHasData = false;
};

}  // namespace CapView
