// Counts what passes as TCF or page data, without keeping it: bytes, coded lines (an EOL
// after a line that had data; bits LSB first, as on the line; in MR the tag bit after each EOL
// is no data), first and last time. MMR has no EOL between lines: its lines are not counted.
#pragma once
#include <cstdint>
#include <string>

namespace CapView {

class PageDataSummary {
public:
    enum class Coding { Mh, Mr, Mmr };
    void Start(uint64_t timeUs, Coding coding = Coding::Mh);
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
    bool m_tagDue = false;  // MR: the next bit is the tag after an EOL
    Coding m_coding = Coding::Mh;
};

}  // namespace CapView
