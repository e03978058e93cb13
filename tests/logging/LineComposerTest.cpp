#include "logging/LineComposer.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <climits>
#include <regex>
#include <string>

#include "logging/LogModule.h"
#include "logging/Settings.h"

using namespace OrvikLogging;

namespace {

// Built on first use, inside a running test, and kept until the program ends.
CLogModule& Module() {
    static CLogModule module("ComposerTestModule");
    return module;
}

// 22 June 2012, 04:35:56.
std::tm SampleCalendar() {
    std::tm calendar = {};
    // tm counts years from 1900 and months from 0, so 112 and 5 stand for June 2012.
    calendar.tm_year = 2012 - 1900;
    calendar.tm_mon = 5;
    calendar.tm_mday = 22;
    calendar.tm_hour = 4;
    calendar.tm_min = 35;
    calendar.tm_sec = 56;
    return calendar;
}

// The defaults sit at the edge of their columns: 123456789 microseconds need a leading zero to
// make ten digits, and 999999000 are 999999 ms, the last value that fits in six.
CPrefixClock SampleClock(int64_t sinceOriginMicros = 123456789, int64_t sinceLastLineMicros = 999999000) {
    CPrefixClock clock;
    clock.haveLocalTime = true;
    clock.localTime = SampleCalendar();
    clock.sinceOriginMicros = sinceOriginMicros;
    clock.sinceLastLineMicros = sinceLastLineMicros;
    return clock;
}

// "{pid}" and "{tid}" in an expected prefix stand for this process's and thread's columns.
std::wstring WithIds(std::wstring expected) {
    wchar_t tid[32];
    // The longest result has 18 characters, so 32 leave room for the terminator, which _snwprintf
    // omits when the text fills the buffer.
    _snwprintf(tid, 32, L"{tid: 0x%04X} ", static_cast<unsigned>(::GetCurrentThreadId()));
    wchar_t pid[32];
    _snwprintf(pid, 32, L"[%lu] ", ::GetCurrentProcessId());
    // The search starts over after each replacement and ends because no value contains its own
    // placeholder: "{tid: 0x0ABC} " has a colon where "{tid}" has its closing brace.
    for (auto [placeholder, value] : {std::pair<std::wstring, std::wstring>{L"{pid}", pid}, {L"{tid}", tid}}) {
        for (size_t at; (at = expected.find(placeholder)) != std::wstring::npos;) {
            expected.replace(at, placeholder.size(), value);
        }
    }
    return expected;
}

struct PrefixCase {
    const char* what;
    uint32_t options;
    uint32_t flags;
    uint32_t lineNumber;
    CPrefixClock clock;
    const wchar_t* expected;
};

void PrintTo(const PrefixCase& c, std::ostream* os) { *os << c.what; }

class PrefixColumns : public ::testing::TestWithParam<PrefixCase> {};

TEST_P(PrefixColumns, ComposeInTheirOrder) {
    const PrefixCase& c = GetParam();
    EXPECT_EQ(ComposeLinePrefixAt(Module(), c.options, c.flags, c.lineNumber, c.clock), WithIds(c.expected));
}

// The calendar stays filled in, so the case shows that the flag alone drops the date and time
// columns.
CPrefixClock NoLocalTime() {
    CPrefixClock clock = SampleClock();
    clock.haveLocalTime = false;
    return clock;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PrefixColumns,
    ::testing::Values(
        PrefixCase{"nothing", 0, 0, 16, SampleClock(), L""},
        PrefixCase{"date and time", LOGO_DATE | LOGO_TIME, 0, 0, SampleClock(), L"2012/06/22 04:35:56 "},
        PrefixCase{"date alone", LOGO_DATE, 0, 0, SampleClock(), L"2012/06/22 "},
        PrefixCase{"compact time alone", LOGO_TIME | LOGO_COMPACT_TIME, 0, 0, SampleClock(), L"043556"},
        PrefixCase{"counter, no line", LOGO_COUNTER, 0, 0, SampleClock(), L"0123456789       "},
        PrefixCase{"counter, line 16", LOGO_COUNTER, 0, 16, SampleClock(), L"0123456789 0016: "},
        PrefixCase{"counter, line 12345", LOGO_COUNTER, 0, 12345, SampleClock(), L"0123456789 12345: "},
        PrefixCase{"compact date, time, counter", LOGO_COMPACT_TIME | LOGO_DATE | LOGO_TIME | LOGO_COUNTER, 0, 0,
                   SampleClock(), L"20120622043556:0123456789       "},
        PrefixCase{"compact counter alone", LOGO_COMPACT_TIME | LOGO_COUNTER, 0, 0, SampleClock(),
                   L":0123456789       "},
        PrefixCase{"counter restarts after 10,000 s", LOGO_COUNTER, 0, 0, SampleClock(10000000000LL + 42),
                   L"0000000042       "},
        PrefixCase{"counter long past 10,000 s", LOGO_COUNTER, 0, 0, SampleClock(123456789012345LL),
                   L"6789012345       "},
        PrefixCase{"elapsed 999,999 ms", LOGO_ELAPSED, 0, 0, SampleClock(0, 999999000), L"(999999 ms) "},
        PrefixCase{"elapsed 1,000,000 ms", LOGO_ELAPSED, 0, 0, SampleClock(0, 1000000000), L"(1000000 ms) "},
        PrefixCase{"elapsed 5 ms", LOGO_ELAPSED, 0, 0, SampleClock(0, 5999), L"(000005 ms) "},
        PrefixCase{"process", LOGO_PROCESS_ID, 0, 0, SampleClock(), L"{pid}"},
        PrefixCase{"thread", LOGO_THREAD_ID, 0, 0, SampleClock(), L"{tid}"},
        PrefixCase{"markers only", 0, LOGF_ENTRY | LOGF_IP, 0, SampleClock(), L"(->) (IP) "},
        PrefixCase{"every column", 0x3F000000u, LOGF_EXIT, 7, SampleClock(),
                   L"2012/06/22 04:35:56 0123456789 (999999 ms) {pid}{tid}0007: (<-) "},
        PrefixCase{"no local time", LOGO_DATE | LOGO_TIME | LOGO_COUNTER, 0, 0, NoLocalTime(), L"0123456789       "}));

struct MarkerCase {
    uint32_t flags;
    const wchar_t* expected;
};

void PrintTo(const MarkerCase& c, std::ostream* os) { *os << std::hex << "flags 0x" << c.flags; }

class LineMarkers : public ::testing::TestWithParam<MarkerCase> {};

TEST_P(LineMarkers, FollowTheFixedOrder) {
    EXPECT_EQ(ComposeLineMarkers(Module(), GetParam().flags), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LineMarkers,
    ::testing::Values(MarkerCase{0, L""}, MarkerCase{LOGF_INFO, L"(I0) "}, MarkerCase{LOGF_INFO | 15, L"(I15) "},
                      // Level bits alone carry no marker.
                      MarkerCase{LOGF_LEVEL_MASK, L""}, MarkerCase{0x1000, L"(M1) "},
                      MarkerCase{LOGF_MODULE_MASK, L"(M15) "}, MarkerCase{LOGF_IP | LOGF_ENTRY, L"(->) (IP) "},
                      MarkerCase{LOGF_HEADER | LOGF_EX, L"(EX) (++) "},
                      MarkerCase{LOGF_ERROR_TEXT | LOGF_EXIT, L"(<-) (**) "},
                      // Bits 16 to 24, the debugger bit, 0x10000000 and 0x80000000 have none.
                      MarkerCase{0x99FF0000u, L""},
                      MarkerCase{0xFFFFFFFFu, L"(EX) (##) (WN) (++) (I15) (ST) (DB) (->) (<-) (**) (LK) (IP) (M15) "}));

TEST(LinePrefix, ThreadColumnIsTheRuntimesFormat) {
    // The values lie around the change of width: 0x0ABC is padded to four digits, 0xFFFF is the
    // last that fits in four, and 0x10000 is the first to need five.
    for (uint32_t id : {0x0u, 0x1u, 0x0ABCu, 0xFFFFu, 0x10000u, 0x12345u, 0xABCDEF0u, 0xFFFFFFFFu}) {
        wchar_t expected[32];
        _snwprintf(expected, 32, L"{tid: 0x%04X} ", id);
        std::wstring shown;
        AppendThreadColumn(shown, id);
        EXPECT_EQ(shown, expected) << std::hex << id;
    }
}

// Lines many to a second share their date and time texts until any field of them changes:
// each step moves one field on from the step before it, or changes the form.
TEST(LinePrefix, EachSecondAndFormShowsItsOwnDateAndTime) {
    CLogModule module("ComposerCalendarModule");
    constexpr int kSameSecond = -1;
    struct Step {
        int field;  // index into the fields below, moved on by one; or kSameSecond
        uint32_t options;
        const wchar_t* expected;
    };
    constexpr uint32_t kBoth = LOGO_DATE | LOGO_TIME;
    const Step steps[] = {
        {kSameSecond, kBoth, L"2012/06/22 04:35:56 "}, {kSameSecond, kBoth | LOGO_COMPACT_TIME, L"20120622043556"},
        {kSameSecond, kBoth, L"2012/06/22 04:35:56 "}, {0, kBoth, L"2012/06/22 04:35:57 "},
        {1, kBoth, L"2012/06/22 04:36:57 "},           {2, kBoth, L"2012/06/22 05:36:57 "},
        {3, kBoth, L"2012/06/23 05:36:57 "},           {4, kBoth, L"2012/07/23 05:36:57 "},
        {5, kBoth, L"2013/07/23 05:36:57 "},
    };
    CPrefixClock clock = SampleClock();
    int* fields[] = {&clock.localTime.tm_sec,  &clock.localTime.tm_min, &clock.localTime.tm_hour,
                     &clock.localTime.tm_mday, &clock.localTime.tm_mon, &clock.localTime.tm_year};
    for (const Step& step : steps) {
        if (step.field != kSameSecond) *fields[step.field] += 1;
        EXPECT_EQ(ComposeLinePrefixAt(module, step.options, 0, 0, clock), step.expected) << step.expected;
    }
}

TEST(LinePrefix, RealClockGivesTheCompactShape) {
    const std::wstring prefix =
        ComposeLinePrefix(Module(), LOGO_COMPACT_TIME | LOGO_DATE | LOGO_TIME | LOGO_COUNTER, LOGF_ENTRY, 0);
    // The whole prefix has to match. The seven blanks stand where a line number would be, since 0
    // was passed.
    EXPECT_TRUE(std::regex_match(prefix, std::wregex(L"20[0-9]{12}:[0-9]{10} {7}\\(->\\) "))) << prefix;
}

TEST(LinePrefix, RealClockGivesTheNormalShape) {
    const std::wstring prefix = ComposeLinePrefix(Module(), LOGO_DATE | LOGO_TIME, 0, 0);
    EXPECT_TRUE(
        std::regex_match(prefix, std::wregex(L"20[0-9]{2}/[01][0-9]/[0-3][0-9] [0-2][0-9]:[0-5][0-9]:[0-6][0-9] ")))
        << prefix;
}

int64_t CounterMicrosNow() {
    LARGE_INTEGER counter, frequency;
    ::QueryPerformanceCounter(&counter);
    ::QueryPerformanceFrequency(&frequency);
    return CounterTicksToMicroseconds(counter.QuadPart, frequency.QuadPart);
}

TEST(LinePrefix, FirstElapsedColumnCountsFromTheCounterOrigin) {
    CLogModule module("ComposerElapsedModule");
    // With 0 here the elapsed column has no earlier line to count from and shows the whole counter
    // value, which is why this test needs a fresh module.
    ASSERT_EQ(module.lastLineCounter, 0);
    const int64_t before = CounterMicrosNow() / 1000;
    const std::wstring prefix = ComposeLinePrefix(module, LOGO_ELAPSED, 0, 0);
    const int64_t after = CounterMicrosNow() / 1000;
    std::wsmatch match;
    // Six digits are the minimum, not the limit: a counter that has run for more than 999,999 ms,
    // about 17 minutes, needs more.
    ASSERT_TRUE(std::regex_match(prefix, match, std::wregex(L"\\(([0-9]{6,}) ms\\) "))) << prefix;
    const int64_t shown = std::stoll(match[1].str());
    // The prefix was composed between the two readings and all three are cut to milliseconds, so
    // equal values are allowed.
    EXPECT_GE(shown, before);
    EXPECT_LE(shown, after);
}

TEST(ElapsedMicroseconds, FollowsTheRealCounter) {
    const int64_t start = ReadPerformanceCounter();
    ::Sleep(20);
    // The bound lies below the 20 ms asked for, because Sleep can return a little early with the
    // timer tick. There is no upper bound, as a busy machine may wake the thread late.
    EXPECT_GE(ElapsedMicroseconds(start), 15000);

    const int64_t before = CounterMicrosNow();
    const int64_t sinceOrigin = ElapsedMicroseconds(0);
    const int64_t after = CounterMicrosNow();
    EXPECT_GE(sinceOrigin, before);
    EXPECT_LE(sinceOrigin, after);
}

// The system's text for a code, as FormatErrorText is expected to show it.
std::wstring SystemText(DWORD code) {
    wchar_t* message = nullptr;
    // The system allocates the buffer and stores its address in `message`, hence the cast. Inserts
    // such as %1 are left as they are, since no arguments are given. On failure the length is 0
    // and the result is an empty string.
    DWORD length = ::FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code,
        MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), reinterpret_cast<wchar_t*>(&message), 0, nullptr);
    std::wstring text(message ? message : L"", length);
    ::LocalFree(message);
    while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r')) text.pop_back();
    return text;
}

TEST(FormatErrorText, CodeZeroLeavesTheText) {
    std::wstring text = L"kept";
    FormatErrorText(Module(), 0, text);
    EXPECT_EQ(text, L"kept");
}

TEST(FormatErrorText, KnownCodeGivesItsSystemText) {
    // Comes before SetLastError, because the lookup makes API calls that may change the last
    // error.
    ASSERT_FALSE(SystemText(ERROR_ACCESS_DENIED).empty());
    std::wstring text = L"replaced";
    ::SetLastError(ERROR_ACCESS_DENIED);
    FormatErrorText(Module(), ERROR_ACCESS_DENIED, text);
    // The last error equals the code, so no GLE part follows and the text has no trailing blank.
    // The earlier content is replaced, not extended.
    EXPECT_EQ(text, L"[Err: 0x00000005] " + SystemText(ERROR_ACCESS_DENIED));
    EXPECT_EQ(text.find_first_of(L"\r\n"), std::wstring::npos);
}

// A last error that differs from the code adds a second part with its own text, and the result
// then ends in a blank.
TEST(FormatErrorText, KnownCodeWithAnotherLastErrorGivesBothTexts) {
    ASSERT_FALSE(SystemText(ERROR_FILE_NOT_FOUND).empty());
    std::wstring text;
    ::SetLastError(ERROR_FILE_NOT_FOUND);
    FormatErrorText(Module(), ERROR_ACCESS_DENIED, text);
    EXPECT_EQ(text, L"[Err: 0x00000005] " + SystemText(ERROR_ACCESS_DENIED) + L", [GLE: 0x00000002] " +
                        SystemText(ERROR_FILE_NOT_FOUND) + L" ");
}

TEST(FormatErrorText, UnknownCodeDescribesTheFailedLookup) {
    const DWORD unknown = 0xE0DD1234;
    // What the lookup leaves as the thread's last error.
    wchar_t* message = nullptr;
    ASSERT_EQ(::FormatMessageW(
                  FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                  unknown, MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), reinterpret_cast<wchar_t*>(&message), 0, nullptr),
              0u);
    const DWORD lookupError = ::GetLastError();
    ASSERT_NE(lookupError, unknown);
    wchar_t gle[64];
    _snwprintf(gle, 64, L", [GLE: 0x%08lX] ", lookupError);

    std::wstring text;
    FormatErrorText(Module(), unknown, text);
    EXPECT_EQ(text, L"[Err: 0xE0DD1234] " + std::wstring(gle) + SystemText(lookupError) + L" ");
}

}  // namespace
