// Counts what passes as TCF or page data, without keeping it: bytes, coded lines (an EOL
// after a line that had data; bits LSB first, as on the line; in MR the tag bit after each EOL
// is no data), the times of the command's CONNECT, of the first byte and of the last. MMR has no
// EOL between lines: its lines are not counted.
//
// Bytes from the modem arrive as the line brings them: their rate from the first byte to the
// end is the line's. Bytes to the modem are written ahead of the line (the modem trains before
// it sends them, and holds a little in its buffer): their time says how long the writing took,
// and the line's time is the count at the negotiated rate.
#pragma once
#include <cstdint>
#include <string>

namespace CapView {

class PageDataSummary {
public:
    enum class Coding { Mh, Mr, Mmr };
    void Start(uint64_t timeUs, Coding coding = Coding::Mh);
    void Add(uint8_t byte);
    void Seen(uint64_t timeUs) {
        if (m_bytes > 0 && !m_haveFirstByte) {
            m_firstByteUs = timeUs;
            m_haveFirstByte = true;
        }
        m_lastUs = timeUs;
    }
    uint64_t StartUs() const { return m_firstUs; }
    uint64_t DurationUs() const { return m_lastUs > m_firstUs ? m_lastUs - m_firstUs : 0; }
    // From the modem: "2700 bytes in 1.498 s from the first byte to the end: 14420 bit/s (14400
    // negotiated)"; to the modem: "2700 bytes written in 2.501 s (ahead of the line, after the
    // modem's training): 1.500 s on the line at 14400 bit/s"; and ", 1143 lines" for a page.
    // negotiatedBitsPerSecond 0: no DCS was seen.
    std::string Describe(bool withLines, bool toModem = false, unsigned negotiatedBitsPerSecond = 0) const;

private:
    uint64_t m_firstUs = 0, m_lastUs = 0, m_firstByteUs = 0;
    bool m_haveFirstByte = false;
    uint64_t m_bytes = 0, m_lines = 0;
    unsigned m_zeros = 0;
    bool m_lineHasData = false;
    bool m_tagDue = false;  // MR: the next bit is the tag after an EOL
    Coding m_coding = Coding::Mh;
};

}  // namespace CapView
