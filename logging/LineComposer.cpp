#include "logging/LineComposer.h"

#include <windows.h>

#include <atomic>
#include <climits>
#include <cwchar>

#include "logging/LogModule.h"
#include "logging/Settings.h"
#include "utils/Handles.h"
#include "utils/StringUtils.h"

namespace OrvikLogging {

namespace {

constexpr int64_t kMicrosPerMilli = 1000;
// The counter column restarts every 10,000 seconds.
constexpr int64_t kCounterColumnWrapMicros = 10000LL * kMicrosPerSecond;
// Six blanks: the width of "%04d: " for a four-digit line number.
constexpr wchar_t kNoLineNumber[] = L"      ";

struct Marker {
    uint32_t bit;
    const wchar_t* text;
};
// The order of the markers on a line; LOGF_INFO and the module value have formats of
// their own and are placed by ComposeLineMarkers.
constexpr Marker kMarkersBeforeInfo[] = {
    {LOGF_EX, L"(EX) "},
    {LOGF_HASH, L"(##) "},
    {LOGF_WN, L"(WN) "},
    {LOGF_HEADER, L"(++) "},
};
constexpr Marker kMarkersAfterInfo[] = {
    {LOGF_ST, L"(ST) "},         {LOGF_DB, L"(DB) "}, {LOGF_ENTRY, L"(->) "}, {LOGF_EXIT, L"(<-) "},
    {LOGF_ERROR_TEXT, L"(**) "}, {LOGF_LK, L"(LK) "}, {LOGF_IP, L"(IP) "},
};
constexpr int kModuleValueShift = 12;

// Process-wide, asked once; racing first users all store the same value.
std::atomic<int64_t> g_counterFrequency{0};

int64_t CounterFrequency() {
    int64_t frequency = g_counterFrequency.load(std::memory_order_relaxed);
    if (frequency == 0) {
        LARGE_INTEGER asked;
        frequency = ::QueryPerformanceFrequency(&asked) && asked.QuadPart > 0 ? asked.QuadPart : kMicrosPerSecond;
        g_counterFrequency.store(frequency, std::memory_order_relaxed);
    }
    return frequency;
}

// Formats one piece in the module's scratch text and appends it; a piece that does
// not fit is appended as far as it was formatted.
void AppendFormatted(CLogModule& module, std::wstring& out, const wchar_t* format, ...) {
    va_list args;
    va_start(args, format);
    OrvikUtils::FormatWideV(module.scratch, kScratchChars, format, args);
    va_end(args);
    out.append(module.scratch);
}

void AppendMarkers(std::wstring& out, uint32_t flags, const Marker* begin, const Marker* end) {
    for (const Marker* marker = begin; marker != end; ++marker) {
        if (flags & marker->bit) out.append(marker->text);
    }
}

// One calendar piece through the platform's formatting, in the scratch text.
std::wstring FormatCalendarPiece(CLogModule& module, const std::tm& calendar, const wchar_t* format) {
    size_t length = std::wcsftime(module.scratch, kScratchChars, format, &calendar);
    return std::wstring(module.scratch, length);
}

// Local calendar time of now, in whole seconds, by the system's time-zone rules; the
// kernel's clock costs a fraction of the C runtime's localtime, which re-reads the
// zone at every call. Every field the date and time formats read is set.
bool ReadLocalTime(std::tm& calendar) {
    SYSTEMTIME local;
    ::GetLocalTime(&local);
    calendar = std::tm{};
    calendar.tm_year = local.wYear - 1900;
    calendar.tm_mon = local.wMonth - 1;
    calendar.tm_mday = local.wDay;
    calendar.tm_hour = local.wHour;
    calendar.tm_min = local.wMinute;
    calendar.tm_sec = local.wSecond;
    calendar.tm_wday = local.wDayOfWeek;
    calendar.tm_isdst = -1;
    return true;
}

// The system's message text for a code, without its trailing line end; false when the
// system has none.
bool LookUpSystemText(DWORD code, std::wstring& text) {
    wchar_t* message = nullptr;
    DWORD length = ::FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code,
        MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), reinterpret_cast<wchar_t*>(&message), 0, nullptr);
    OrvikUtils::UniqueLocal owner(message);
    if (length == 0 || !message) return false;
    // Only a real line end is taken off: a text without one keeps all its characters.
    while (length > 0 && (message[length - 1] == L'\n' || message[length - 1] == L'\r')) --length;
    text.assign(message, length);
    return true;
}

}  // namespace

int64_t ReadPerformanceCounter() {
    LARGE_INTEGER now;
    ::QueryPerformanceCounter(&now);
    return now.QuadPart;
}

int64_t ElapsedMicroseconds(int64_t startCounter) {
    const int64_t frequency = CounterFrequency();
    // Wrapping difference: a start value from anywhere cannot make this undefined.
    const int64_t ticks =
        static_cast<int64_t>(static_cast<uint64_t>(ReadPerformanceCounter()) - static_cast<uint64_t>(startCounter));
    return CounterTicksToMicroseconds(ticks, frequency);
}

void FormatCalendarTime(CLogModule& module, const std::tm& calendar, bool compact, std::wstring& date,
                        std::wstring& time) {
    date = FormatCalendarPiece(module, calendar, compact ? L"%Y%m%d" : L"%Y/%m/%d ");
    time = FormatCalendarPiece(module, calendar, compact ? L"%H%M%S" : L"%H:%M:%S ");
}

void FormatLocalDateTime(CLogModule& module, bool compact, std::wstring& date, std::wstring& time) {
    date.clear();
    time.clear();
    std::tm local;
    if (ReadLocalTime(local)) FormatCalendarTime(module, local, compact, date, time);
}

CPrefixClock ReadPrefixClock(const CLogModule& module, uint32_t options) ORVIK_REQUIRES(module.lock) {
    CPrefixClock clock;
    if (options & (LOGO_DATE | LOGO_TIME)) clock.haveLocalTime = ReadLocalTime(clock.localTime);
    if (options & LOGO_COUNTER) clock.sinceOriginMicros = ElapsedMicroseconds(0);
    if (options & LOGO_ELAPSED) clock.sinceLastLineMicros = ElapsedMicroseconds(module.lastLineCounter);
    return clock;
}

namespace {

void AppendLineMarkers(CLogModule& module, uint32_t flags, std::wstring& markers) {
    AppendMarkers(markers, flags, std::begin(kMarkersBeforeInfo), std::end(kMarkersBeforeInfo));
    if (flags & LOGF_INFO) AppendFormatted(module, markers, L"(I%d) ", static_cast<int>(flags & LOGF_LEVEL_MASK));
    AppendMarkers(markers, flags, std::begin(kMarkersAfterInfo), std::end(kMarkersAfterInfo));
    const int moduleValue = static_cast<int>((flags & LOGF_MODULE_MASK) >> kModuleValueShift);
    if (moduleValue != 0) AppendFormatted(module, markers, L"(M%d) ", moduleValue);
}

// The module's texts for this second, made when the second or the form changed.
const CCalendarTexts& CalendarTextsFor(CLogModule& module, const std::tm& calendar, bool compact)
    ORVIK_REQUIRES(module.lock) {
    CCalendarTexts& texts = module.calendarTexts;
    if (!texts.Holds(calendar, compact)) {
        std::wstring date, time;
        FormatCalendarTime(module, calendar, compact, date, time);
        texts.Keep(calendar, compact, date, time);
    }
    return texts;
}

}  // namespace

// Without the C runtime's formatting, which costs more than the rest of the column:
// upper-case hexadecimal, at least four digits.
void AppendThreadColumn(std::wstring& out, uint32_t threadId) {
    static constexpr wchar_t kDigits[] = L"0123456789ABCDEF";
    static constexpr int kBitsPerDigit = 4;
    static constexpr int kMinimumDigits = 4;
    static constexpr int kMostDigits = 32 / kBitsPerDigit;
    int digits = kMinimumDigits;
    while (digits < kMostDigits && (threadId >> (digits * kBitsPerDigit)) != 0) ++digits;
    out.append(L"{tid: 0x");
    for (int at = digits - 1; at >= 0; --at) out.push_back(kDigits[(threadId >> (at * kBitsPerDigit)) & 0xF]);
    out.append(L"} ");
}

std::wstring ComposeLineMarkers(CLogModule& module, uint32_t flags) {
    std::wstring markers;
    AppendLineMarkers(module, flags, markers);
    return markers;
}

std::wstring ComposeLinePrefixAt(CLogModule& module, uint32_t options, uint32_t flags, uint32_t lineNumber,
                                 const CPrefixClock& clock) {
    std::wstring prefix;
    prefix.reserve(kWidestPrefixChars);
    AppendLinePrefixAt(module, options, flags, lineNumber, clock, prefix);
    return prefix;
}

void AppendLinePrefixAt(CLogModule& module, uint32_t options, uint32_t flags, uint32_t lineNumber,
                        const CPrefixClock& clock, std::wstring& prefix) ORVIK_REQUIRES(module.lock) {
    const bool compact = (options & LOGO_COMPACT_TIME) != 0;
    if ((options & (LOGO_DATE | LOGO_TIME)) && clock.haveLocalTime) {
        const CCalendarTexts& texts = CalendarTextsFor(module, clock.localTime, compact);
        if (options & LOGO_DATE) prefix += texts.Date();
        if (options & LOGO_TIME) prefix += texts.Time();
    }
    if (options & LOGO_COUNTER) {
        if (compact) prefix += L':';
        AppendFormatted(module, prefix, L"%10.10I64d ", clock.sinceOriginMicros % kCounterColumnWrapMicros);
    }
    if (options & LOGO_ELAPSED) {
        AppendFormatted(module, prefix, L"(%6.6I64d ms) ", clock.sinceLastLineMicros / kMicrosPerMilli);
    }
    if (options & LOGO_PROCESS_ID) prefix += module.processPrefix;
    if (options & LOGO_THREAD_ID) AppendThreadColumn(prefix, static_cast<uint32_t>(::GetCurrentThreadId()));
    if (options & LOGO_COUNTER) {
        if (lineNumber != 0) {
            AppendFormatted(module, prefix, L"%04d: ", static_cast<int>(lineNumber));
        } else {
            prefix += kNoLineNumber;
        }
    }
    AppendLineMarkers(module, flags, prefix);
}

std::wstring ComposeLinePrefix(CLogModule& module, uint32_t options, uint32_t flags, uint32_t lineNumber) {
    return ComposeLinePrefixAt(module, options, flags, lineNumber, ReadPrefixClock(module, options));
}

void AppendLinePrefix(CLogModule& module, uint32_t options, uint32_t flags, uint32_t lineNumber, std::wstring& out) {
    AppendLinePrefixAt(module, options, flags, lineNumber, ReadPrefixClock(module, options), out);
}

void FormatErrorText(CLogModule& module, uint32_t code, std::wstring& text) {
    FormatErrorText(module.scratch, code, text);
}

void FormatErrorText(wchar_t* scratch, uint32_t code, std::wstring& text) {
    if (code == 0) return;
    OrvikUtils::FormatWide(scratch, kScratchChars, L"[Err: 0x%08X] ", code);
    text.assign(scratch);

    std::wstring codeText;
    const bool haveCodeText = LookUpSystemText(code, codeText);
    const DWORD lastError = ::GetLastError();
    std::wstring lastErrorText;
    const bool haveLastErrorText = lastError != code && LookUpSystemText(lastError, lastErrorText);

    if (haveCodeText) text += codeText;
    if (haveLastErrorText) {
        // Only the fixed part goes through the scratch text; the message is appended
        // as it is, so a long one is never cut.
        OrvikUtils::FormatWide(scratch, kScratchChars, L", [GLE: 0x%08X] ", lastError);
        text.append(scratch).append(lastErrorText).append(L" ");
    }
}

}  // namespace OrvikLogging
