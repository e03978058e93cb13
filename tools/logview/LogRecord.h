// One line of a log, taken apart into its columns. A column the line does not carry is
// absent (its Has flag clear); the original line is kept for display.
#pragma once
#include <cstdint>
#include <string>

#include "tools/logview/LogMarks.h"

namespace LogView {

// The largest values a column may carry: what no writer's clock reaches (about 31 years),
// so that times made of them stay far inside 64 bits. A larger number is no column value.
const uint64_t kLongestElapsedMs = 1000000000000ULL;
const uint64_t kLongestDurationUs = 1000000000000000ULL;

enum class LineKind { Plain, Entry, Exit, Header, ErrorText, Other, Mark };

struct LogRecord {
    uint64_t lineNumber = 0;  // 1-based position in the file
    std::wstring original;

    std::wstring date, time;  // as written ("2026/12/22", "19:37:18", or compact digits)
    bool hasCounter = false, hasElapsed = false, hasPid = false, hasTid = false, hasSourceLine = false;
    bool hasDuration = false, hasMarkers = false;
    uint64_t counter = 0;  // microseconds, modulo 10^10
    uint64_t elapsedMs = 0;
    uint32_t pid = 0, tid = 0, sourceLine = 0;
    uint64_t durationUs = 0;

    LineKind kind = LineKind::Plain;
    MarkKind mark = MarkKind::None;
    std::wstring marker;  // the first marker without its brackets ("->", "I3", "++"), or empty
    unsigned depth = 0;   // indentation steps of two blanks
    std::wstring text;    // after the indentation, without the duration suffix
};

// The name of the traced function on an entry or exit line: the text up to the first blank
// or parenthesis.
std::wstring FunctionName(const LogRecord& record);

}  // namespace LogView
