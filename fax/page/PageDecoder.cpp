// MH, MR and MMR codes from the line (or a TIFF strip) back into a page, tolerant of what a
// noisy line or a hostile file brings: bounded by the data, the line count and the width.
#include <algorithm>

#include "fax/page/ChangingElements.h"
#include "fax/page/LineBits.h"
#include "fax/page/MhCodeTables.h"
#include "fax/page/ModeCodes.h"
#include "fax/page/PageCoder.h"

namespace Fax {
namespace {

enum class LineEnd { Complete, Empty, Bad, EndOfData };

MhColor ColorOf(bool black) { return black ? MhColor::Black : MhColor::White; }

// Eleven zeros never occur inside a line's codes, so an EOL is found wherever it starts, even
// when damage has put the decoder out of step with the code words. After a line that ends
// other than Complete, the reader stands just past an EOL (or at the end of the data).
class LineDecoder {
public:
    LineDecoder(LineBitReader& in, unsigned width) : m_in(in), m_width(width) {}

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

    // A line that is skipped unread (MR waiting for its next one-dimensional line).
    LineEnd SkipLine() { return SkipPastEol() ? LineEnd::Bad : LineEnd::EndOfData; }

    LineEnd DecodeOneDimensional(ChangingElements& line) {
        line.Begin();
        unsigned x = 0;
        bool black = false;
        do {
            int run = -1;
            const LineEnd end = ReadRun(ColorOf(black), x == 0 && !black, run);
            if (run < 0) {
                return end;
            }
            if (x + static_cast<unsigned>(run) > m_width) {
                return Bad();
            }
            x += static_cast<unsigned>(run);
            line.Add(x);
            black = !black;
        } while (x < m_width);
        line.Close();
        return LineEnd::Complete;
    }

    LineEnd DecodeTwoDimensional(ChangingElements& line, const ChangingElements& reference) {
        line.Begin();
        const int width = static_cast<int>(m_width);
        int a0 = -1;
        bool black = false;
        size_t from = 0;
        while (a0 < width) {
            ModeOfCode mode;
            const LineEnd end = ReadMode(a0 < 0, mode);
            if (!mode.found) {
                return end;
            }
            const size_t b1Index = reference.NextOpposite(from, a0, black);
            from = b1Index > 0 ? b1Index - 1 : 0;
            const int b1 = static_cast<int>(reference.At(b1Index));
            if (mode.mode == CodingMode::Pass) {
                a0 = static_cast<int>(reference.At(b1Index + 1));
            } else if (mode.mode == CodingMode::Vertical) {
                const int a1 = b1 + mode.offset;
                if (a1 < 0 || a1 < a0 || a1 > width) {
                    return Bad();
                }
                line.Add(static_cast<unsigned>(a1));
                a0 = a1;
                black = !black;
            } else if (mode.mode == CodingMode::Horizontal) {
                if (!Horizontal(line, black, a0)) {
                    return m_horizontalEnd;
                }
            } else {
                return Bad();  // an extension (uncompressed mode): not read
            }
        }
        line.Close();
        return LineEnd::Complete;
    }

    // After a line framed by EOLs: fill, then EOL. Data ending here still gives the line.
    LineEnd ExpectEol() {
        unsigned bit = 0;
        while (ReadBit(bit)) {
            if (bit != 0) {
                return m_zerosBefore >= kEolZeros ? LineEnd::Complete : Bad();
            }
        }
        return LineEnd::Complete;
    }

    // The MR tag bit after an EOL: true when the next line is one-dimensional.
    bool ReadTag(bool& oneDimensional) {
        unsigned bit = 0;
        if (!ReadBit(bit)) {
            return false;
        }
        oneDimensional = bit != 0;
        return true;
    }

    void SkipToByte() {
        m_in.SkipToByte();
        m_zeros = 0;
    }

private:
    bool ReadBit(unsigned& bit) {
        if (!m_in.Read(bit)) {
            return false;
        }
        m_zerosBefore = m_zeros;
        m_zeros = bit == 0 ? m_zeros + 1 : 0;
        return true;
    }

    // A run of one colour: make-up codes, then a terminating code. run >= 0 when read;
    // otherwise the line ended as returned. `first`: the line's first code word is due.
    LineEnd ReadRun(MhColor color, bool first, int& run) {
        unsigned total = 0;
        for (;;) {
            int part = -1;
            const LineEnd end = ReadCode(color, first && total == 0, part);
            if (part < 0) {
                run = -1;
                return end;
            }
            total += static_cast<unsigned>(part);
            if (total > m_width) {
                run = -1;
                return Bad();
            }
            if (static_cast<unsigned>(part) <= kMaxTerminatingRun) {
                run = static_cast<int>(total);
                return LineEnd::Complete;
            }
        }
    }

    LineEnd ReadCode(MhColor color, bool first, int& run) {
        uint16_t bits = 0;
        for (unsigned length = 1; length <= kMaxCodeLength; ++length) {
            unsigned bit = 0;
            if (!ReadBit(bit)) {
                return LineEnd::EndOfData;
            }
            if (m_zeros >= kEolZeros) {
                return EolInsideLine(first);
            }
            bits = static_cast<uint16_t>((bits << 1) | bit);
            run = RunOfCode(color, bits, length);
            if (run >= 0) {
                return LineEnd::Complete;
            }
        }
        return Bad();
    }

    LineEnd ReadMode(bool first, ModeOfCode& mode) {
        uint16_t bits = 0;
        for (unsigned length = 1; length <= kMaxModeCodeLength; ++length) {
            unsigned bit = 0;
            if (!ReadBit(bit)) {
                return LineEnd::EndOfData;
            }
            bits = static_cast<uint16_t>((bits << 1) | bit);
            mode = ModeOf(bits, length);
            if (mode.found) {
                return LineEnd::Complete;
            }
        }
        // Seven zeros: an EOL (EOFB's, or one closing a line cut short), or damage.
        unsigned bit = 0;
        while (bits == 0 && ReadBit(bit)) {
            if (m_zeros >= kEolZeros) {
                return EolInsideLine(first);
            }
            bits = static_cast<uint16_t>(bit);
        }
        return bits == 0 ? LineEnd::EndOfData : Bad();
    }

    // Horizontal mode: two runs from a0, the first in a0's colour. False with the line's end
    // in m_horizontalEnd when they do not decode or reach past the width.
    bool Horizontal(ChangingElements& line, bool black, int& a0) {
        const unsigned start = a0 < 0 ? 0 : static_cast<unsigned>(a0);
        int first = -1;
        int second = -1;
        m_horizontalEnd = ReadRun(ColorOf(black), false, first);
        if (first >= 0) {
            m_horizontalEnd = ReadRun(ColorOf(!black), false, second);
        }
        if (second < 0) {
            return false;
        }
        const unsigned a1 = start + static_cast<unsigned>(first);
        const unsigned a2 = a1 + static_cast<unsigned>(second);
        if (a2 > m_width) {
            m_horizontalEnd = Bad();
            return false;
        }
        line.Add(a1);
        line.Add(a2);
        a0 = static_cast<int>(a2);
        return true;
    }

    // An EOL where a code word was due: the line was empty, or cut short.
    LineEnd EolInsideLine(bool first) {
        unsigned bit = 0;
        while (ReadBit(bit)) {
            if (bit != 0) {
                return first ? LineEnd::Empty : LineEnd::Bad;
            }
        }
        return LineEnd::EndOfData;
    }

    // A line gone wrong in the middle: decoding resumes after the next EOL.
    LineEnd Bad() { return SkipLine(); }

    LineBitReader& m_in;
    unsigned m_width;
    unsigned m_zeros = 0;        // zeros in a row up to the last bit read
    unsigned m_zerosBefore = 0;  // the same, before the last bit
    LineEnd m_horizontalEnd = LineEnd::Complete;
};

// The page being built, row by row.
class PageRows {
public:
    PageRows(PageImage& page, DecodeStats& stats) : m_page(page), m_stats(stats), m_row(page.Stride()) {}

    void Append(const ChangingElements& line) {
        std::fill(m_row.begin(), m_row.end(), 0);
        line.Paint(m_row.data());
        m_page.bits.insert(m_page.bits.end(), m_row.begin(), m_row.end());
        ++m_page.height;
        m_stats.CountGood();
    }

    // A bad line: a copy of the one before, or white at the top of the page.
    void RepeatLast() {
        const size_t stride = m_page.Stride();
        const size_t size = m_page.bits.size();
        m_page.bits.resize(size + stride, 0);
        if (m_page.height > 0) {
            std::copy_n(m_page.bits.begin() + static_cast<std::ptrdiff_t>(size - stride), stride,
                        m_page.bits.begin() + static_cast<std::ptrdiff_t>(size));
        }
        ++m_page.height;
        m_stats.CountBad();
    }

private:
    PageImage& m_page;
    DecodeStats& m_stats;
    std::vector<uint8_t> m_row;
};

// MH and MR: lines framed by EOLs (MR's with a tag bit), up to RTC.
void DecodeFramed(LineDecoder& decoder, const DecodeSettings& settings, PageRows& rows, PageImage& page,
                  DecodeStats& stats) {
    const bool mr = settings.coding == PageCoding::Mr;
    ChangingElements reference(settings.width);
    ChangingElements line(settings.width);
    bool oneDimensional = true;
    if (mr && !decoder.ReadTag(oneDimensional)) {
        return;
    }
    bool waitingForOneDimensional = false;  // MR after a bad line
    unsigned emptyLines = 0;                // EOLs in a row with nothing between them
    while (page.height < settings.maxLines) {
        LineEnd end = LineEnd::Complete;
        if (!mr || oneDimensional) {
            end = decoder.DecodeOneDimensional(line);
        } else if (waitingForOneDimensional) {
            end = decoder.SkipLine();
        } else {
            end = decoder.DecodeTwoDimensional(line, reference);
        }
        if (end == LineEnd::Complete) {
            end = decoder.ExpectEol();
        }
        if (end == LineEnd::EndOfData) {
            break;
        }
        bool nextOneDimensional = true;
        const bool tagged = !mr || decoder.ReadTag(nextOneDimensional);
        if (end == LineEnd::Empty) {
            // The EOL closing the last line is RTC's first.
            if (++emptyLines == kRtcEols - 1) {
                stats.sawEnd = true;
                break;
            }
        } else {
            // Empty lines inside the page were lines lost; EOLs ahead of the first are only fill.
            for (; emptyLines > 0 && page.height > 0 && page.height < settings.maxLines; --emptyLines) {
                rows.RepeatLast();
            }
            emptyLines = 0;
            if (page.height == settings.maxLines) {
                break;
            }
            if (end == LineEnd::Bad) {
                rows.RepeatLast();
                waitingForOneDimensional = mr;
            } else {
                rows.Append(line);
                std::swap(reference, line);
            }
        }
        if (!tagged) {
            break;
        }
        oneDimensional = nextOneDimensional;
        waitingForOneDimensional = waitingForOneDimensional && !oneDimensional;
    }
}

// MMR, and MH rows without EOLs: lines back to back; nothing to resynchronise at, so a bad line
// ends the decodable part of the page.
void DecodeUnframed(LineDecoder& decoder, const DecodeSettings& settings, PageRows& rows, PageImage& page,
                    DecodeStats& stats) {
    const bool mmr = settings.coding == PageCoding::Mmr;
    ChangingElements reference(settings.width);
    ChangingElements line(settings.width);
    while (page.height < settings.maxLines) {
        const LineEnd end = mmr ? decoder.DecodeTwoDimensional(line, reference) : decoder.DecodeOneDimensional(line);
        if (end == LineEnd::Complete) {
            rows.Append(line);
            std::swap(reference, line);
            if (!mmr) {
                decoder.SkipToByte();
            }
            continue;
        }
        if (end == LineEnd::Empty) {
            stats.sawEnd = true;
        } else if (end == LineEnd::Bad) {
            stats.CountBad();
            stats.cutShort = true;
        }
        break;
    }
}

}  // namespace

bool DecodePage(const uint8_t* data, size_t size, const DecodeSettings& settings, PageImage& page, DecodeStats& stats) {
    page = PageImage();
    page.width = settings.width;
    page.fine = settings.fine;
    stats = DecodeStats();
    if (settings.width == 0 || settings.width > kMaxSourceWidth) {
        return false;
    }
    DecodeSettings bounded = settings;
    bounded.maxLines = std::min(settings.maxLines, kMaxPageLines);
    LineBitReader in(data, size);
    LineDecoder decoder(in, settings.width);
    PageRows rows(page, stats);
    const bool unframed = settings.coding == PageCoding::Mmr || settings.byteAlignedRows;
    if (unframed) {
        DecodeUnframed(decoder, bounded, rows, page, stats);
    } else if (decoder.SkipPastEol()) {
        DecodeFramed(decoder, bounded, rows, page, stats);
    }
    stats.lines = page.height;
    return page.height > 0;
}

}  // namespace Fax
