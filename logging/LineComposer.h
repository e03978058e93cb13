// The prefix every log line starts with (date, time, counter, elapsed time, process,
// thread, line number, kind markers), the clocks behind it, and error-code texts.
// Everything here runs under the module's lock: pieces are formatted in its scratch text.
#pragma once
#include <cstdint>
#include <ctime>
#include <string>

#include "logging/CounterMicros.h"
#include "logging/LogModule.h"

namespace OrvikLogging {

// The clock readings one prefix is made from. Only what the options ask for is read.
struct CPrefixClock {
    bool haveLocalTime = false;  // false: the date and time columns stay empty
    std::tm localTime = {};
    int64_t sinceOriginMicros = 0;    // ElapsedMicroseconds(0), for the counter column
    int64_t sinceLastLineMicros = 0;  // ElapsedMicroseconds(last-line counter)
};

// Reads the clocks the options need right now.
CPrefixClock ReadPrefixClock(const CLogModule& module, uint32_t options) ORVIK_REQUIRES(module.lock);

// The columns chosen by `options`, then the markers of `flags`; lineNumber 0 means none.
std::wstring ComposeLinePrefix(CLogModule& module, uint32_t options, uint32_t flags, uint32_t lineNumber)
    ORVIK_REQUIRES(module.lock);
std::wstring ComposeLinePrefixAt(CLogModule& module, uint32_t options, uint32_t flags, uint32_t lineNumber,
                                 const CPrefixClock& clock);
// The same prefix, appended to `out`: a line is made in one text that was given room for it.
void AppendLinePrefix(CLogModule& module, uint32_t options, uint32_t flags, uint32_t lineNumber, std::wstring& out)
    ORVIK_REQUIRES(module.lock);
void AppendLinePrefixAt(CLogModule& module, uint32_t options, uint32_t flags, uint32_t lineNumber,
                        const CPrefixClock& clock, std::wstring& out);
// Room for the widest prefix the columns and markers make (a longer process prefix only
// costs the line a reallocation).
constexpr size_t kWidestPrefixChars = 192;

// "{tid: 0x%04X} " for a thread id.
void AppendThreadColumn(std::wstring& out, uint32_t threadId);

// One marker per kind bit, in a fixed order that is not the bit order.
std::wstring ComposeLineMarkers(CLogModule& module, uint32_t flags);

// The local date and time of now, normal ("2012/06/22 ", "04:35:56 ") or compact
// ("20120622", "043556"); both empty when local time cannot be had.
void FormatLocalDateTime(CLogModule& module, bool compact, std::wstring& date, std::wstring& time);
// The same for a given calendar time; a piece the calendar formatting cannot make stays empty.
void FormatCalendarTime(CLogModule& module, const std::tm& calendar, bool compact, std::wstring& date,
                        std::wstring& time);

// The performance counter now.
int64_t ReadPerformanceCounter();
// Microseconds from a performance-counter value to now (from the counter's origin for 0).
int64_t ElapsedMicroseconds(int64_t startCounter);

// Replaces `text` by the description of `code`: "[Err: 0x%08X] ", the system's text for it,
// and the text of the thread's last error when that differs. Code 0 leaves `text` alone.
void FormatErrorText(CLogModule& module, uint32_t code, std::wstring& text);
// The same, formatting in the given scratch text of kScratchChars characters.
void FormatErrorText(wchar_t* scratch, uint32_t code, std::wstring& text);

}  // namespace OrvikLogging
