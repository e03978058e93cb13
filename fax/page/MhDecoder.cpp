// MH codes from the line (or a TIFF strip) back into a page, tolerant of what a noisy line
// or a hostile file brings.
#include <algorithm>

#include "fax/page/LineBits.h"
#include "fax/page/MhCodeTables.h"
#include "fax/page/MhCoder.h"

namespace Fax {
namespace {

// Wider than any fax page (A3 at the finest horizontal resolution is 4864 pixels).
constexpr unsigned kWidestLine = 8192;

enum class LineEnd { Complete, Empty, Bad, EndOfData };

// Eleven zeros never occur inside a line's codes, so an EOL is found wherever it starts, even
// when damage has put the decoder out of step with the code words.
class LineDecoder {
public:
    LineDecoder(LineBitReader& in, unsigned width) : m_in(in), m_width(width), m_row((width + 7) / 8) {}

    // Moves past the next EOL; false when the data ends first.
    bool SkipPastEol() {
        unsigned bit = 0;
        while (ReadBit(bit)) {
            if (bit != 0 && m_zerosBefore >= kEolZeros) {
                return true;
            }
        }
        return false;
    }

    // Decodes one line and consumes the EOL after it.
    LineEnd Decode() {
        std::fill(m_row.begin(), m_row.end(), 0);
        unsigned x = 0;
        MhColor color = MhColor::White;
        bool lastWasTerminating = false;
        while (x < m_width || !lastWasTerminating) {
            int run = -1;
            const LineEnd end = ReadCode(color, x, run);
            if (run < 0) {
                return end;
            }
            if (x + static_cast<unsigned>(run) > m_width) {
                return Bad();
            }
            if (color == MhColor::Black) {
                Paint(x, static_cast<unsigned>(run));
            }
            x += static_cast<unsigned>(run);
            lastWasTerminating = static_cast<unsigned>(run) <= kMaxTerminatingRun;
            if (lastWasTerminating) {
                color = color == MhColor::White ? MhColor::Black : MhColor::White;
            }
        }
        return ExpectEol();
    }

    const std::vector<uint8_t>& Row() const { return m_row; }

private:
    bool ReadBit(unsigned& bit) {
        if (!m_in.Read(bit)) {
            return false;
        }
        m_zerosBefore = m_zeros;
        m_zeros = bit == 0 ? m_zeros + 1 : 0;
        return true;
    }

    // run >= 0 for a code word; otherwise the line ended as returned.
    LineEnd ReadCode(MhColor color, unsigned x, int& run) {
        uint16_t bits = 0;
        for (unsigned length = 1; length <= kMaxCodeLength; ++length) {
            unsigned bit = 0;
            if (!ReadBit(bit)) {
                return LineEnd::EndOfData;
            }
            if (m_zeros >= kEolZeros) {
                return EolInsideLine(x);
            }
            bits = static_cast<uint16_t>((bits << 1) | bit);
            run = RunOfCode(color, bits, length);
            if (run >= 0) {
                return LineEnd::Complete;
            }
        }
        return Bad();
    }

    // An EOL where a code word was due: the line was empty, or cut short.
    LineEnd EolInsideLine(unsigned x) {
        unsigned bit = 0;
        while (ReadBit(bit)) {
            if (bit != 0) {
                return x == 0 ? LineEnd::Empty : LineEnd::Bad;
            }
        }
        return LineEnd::EndOfData;
    }

    // After a full line: fill, then EOL. Data ending here still gives the line.
    LineEnd ExpectEol() {
        unsigned bit = 0;
        while (ReadBit(bit)) {
            if (bit != 0) {
                return m_zerosBefore >= kEolZeros ? LineEnd::Complete : Bad();
            }
        }
        return LineEnd::Complete;
    }

    // A line gone wrong in the middle: decoding resumes after the next EOL.
    LineEnd Bad() { return SkipPastEol() ? LineEnd::Bad : LineEnd::EndOfData; }

    void Paint(unsigned x, unsigned run) {
        for (unsigned end = x + run; x < end; ++x) {
            m_row[x / 8] = static_cast<uint8_t>(m_row[x / 8] | (0x80u >> (x % 8)));
        }
    }

    LineBitReader& m_in;
    unsigned m_width;
    std::vector<uint8_t> m_row;
    unsigned m_zeros = 0;        // zeros in a row up to the last bit read
    unsigned m_zerosBefore = 0;  // the same, before the last bit
};

// Appends a copy of the last line, or a white one at the top of the page.
void RepeatLastLine(PageImage& page) {
    const size_t stride = page.Stride();
    if (page.height == 0) {
        page.bits.resize(stride, 0);
    } else {
        page.bits.insert(page.bits.end(), page.bits.end() - static_cast<std::ptrdiff_t>(stride), page.bits.end());
    }
    ++page.height;
}

}  // namespace

bool DecodePageMh(const uint8_t* data, size_t size, unsigned width, bool fine, PageImage& page,
                  MhDecodeStats& stats) {
    page = PageImage();
    page.width = width;
    page.fine = fine;
    stats = MhDecodeStats();
    if (width == 0 || width > kWidestLine) {
        return false;
    }
    LineBitReader in(data, size);
    LineDecoder decoder(in, width);
    if (!decoder.SkipPastEol()) {
        return false;
    }
    unsigned emptyLines = 0;  // EOLs in a row with nothing between them
    while (page.height < kMaxPageLines) {
        const LineEnd end = decoder.Decode();
        if (end == LineEnd::EndOfData) {
            break;
        }
        if (end == LineEnd::Empty) {
            // The EOL closing the last line is RTC's first.
            if (++emptyLines == kRtcEols - 1) {
                stats.sawRtc = true;
                break;
            }
            continue;
        }
        // Empty lines inside the page were lines lost; EOLs ahead of the first are only fill.
        for (; emptyLines > 0 && page.height > 0 && page.height < kMaxPageLines; --emptyLines) {
            RepeatLastLine(page);
            ++stats.badLines;
        }
        emptyLines = 0;
        if (end == LineEnd::Bad) {
            RepeatLastLine(page);
            ++stats.badLines;
        } else if (page.height < kMaxPageLines) {
            page.bits.insert(page.bits.end(), decoder.Row().begin(), decoder.Row().end());
            ++page.height;
        }
    }
    stats.lines = page.height;
    return page.height > 0;
}

}  // namespace Fax
