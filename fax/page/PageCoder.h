// The codings of a fax page, bytes as sent on the line (the first transmitted bit of each byte
// is its least significant bit): T.4 one-dimensional (MH), T.4 two-dimensional (MR) and T.6
// (MMR). One core of changing elements and code words serves all three, both ways.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fax/page/PageImage.h"

namespace Fax {

enum class PageCoding { Mh, Mr, Mmr };

// "MH", "MR", "MMR".
const char* CodingName(PageCoding coding);

// MR codes every Kth line one-dimensionally: K = 2 at standard resolution, 4 at fine.
unsigned MrParameterK(bool fine);

struct EncodeSettings {
    PageCoding coding = PageCoding::Mh;
    // MH and MR: each line's codes and fill take at least this many bits (the receiver's
    // minimum scan line time); MMR has no fill.
    unsigned minBitsPerLine = 0;
};

// MH: EOL, each line with its fill and EOL, RTC (six EOLs). MR: the same with a tag bit after
// each EOL (1: the next line is one-dimensional), RTC of six EOL+1. MMR: the lines, then EOFB.
std::vector<uint8_t> EncodePage(const PageImage& page, const EncodeSettings& settings);

struct DecodeSettings {
    PageCoding coding = PageCoding::Mh;
    unsigned width = kFaxLineWidth;
    bool fine = true;
    // Decoding stops after this many lines (a TIFF strip's rows), at most kMaxPageLines.
    unsigned maxLines = kMaxPageLines;
    // MH lines without EOL, each starting on a byte (TIFF's modified Huffman RLE).
    bool byteAlignedRows = false;
};

struct DecodeStats {
    unsigned lines = 0;          // lines in the decoded page, bad ones included
    unsigned badLines = 0;       // lines that did not decode (MH, MR: replaced by the line before)
    unsigned longestBadRun = 0;  // the most bad lines in a row
    unsigned badRun = 0;         // bad lines in a row up to the last line
    bool sawEnd = false;         // RTC (MH, MR) or EOFB (MMR) ended the data
    // MMR only: a bad line ended the decodable part of the page after `lines` lines.
    bool cutShort = false;

    void CountBad() {
        ++badLines;
        if (++badRun > longestBadRun) longestBadRun = badRun;
    }
    void CountGood() { badRun = 0; }
};

// MH and MR decode from the first EOL; fill is skipped; a bad line is counted, replaced by the
// line before (white at the top), and decoding resumes at the next EOL (MH) or at the next
// one-dimensional line (MR: EOL+1, the two-dimensional lines between are bad too). MMR decodes
// from the first bit; a bad line ends the page there (cutShort). Reads nothing beyond
// data[size). False when no line was found at all or the width is out of range.
bool DecodePage(const uint8_t* data, size_t size, const DecodeSettings& settings, PageImage& page, DecodeStats& stats);

}  // namespace Fax
