// Bad input in large numbers, from a fixed seed: port names of random bytes, function
// names for the splitter, formats with every directive. Nothing may crash or overflow,
// and every refusal must be a clean false, 0 or cut text.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cwchar>
#include <string>
#include <vector>

#include "logging/LogFunction.h"
#include "logging/LogModule.h"
#include "tests/hardening/FuzzInput.h"
#include "tests/hardening/LoopProbe.h"
#include "tests/support/ProgramFile.h"
#include "tools/common/ProductLibrary.h"
#include "utils/StringUtils.h"

namespace Hardening {
namespace {

using Tools::ProductLibrary;

constexpr size_t kMaxPortNameBytes = 64 * 1024;
constexpr int kPortNameCases = 300;

// Names the reference device library would take for a device: left out of the random
// ones, so that every random name must be refused.
bool NamesADevice(const std::string& name) {
    std::string lower(name.substr(0, 4));
    for (char& c : lower) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return lower.rfind("com", 0) == 0 || lower.rfind("tcp:", 0) == 0 || lower.rfind("\\\\.\\", 0) == 0 ||
           lower == "loop";
}

// What a thread without a channel must see from every operation.
void ExpectNoChannel(const ProductLibrary& dll, const std::string& what) {
    unsigned char buffer[kProbeBytes] = {};
    TrelCount length = kProbeBytes;
    EXPECT_EQ(0, dll.WriteBulk(buffer, &length)) << what;
    EXPECT_EQ(kProbeBytes, length) << "a refused write leaves the count alone: " << what;
    EXPECT_EQ(0, dll.ReadBulk(buffer, &length)) << what;
    EXPECT_EQ(kProbeBytes, length) << what;
    EXPECT_EQ(0u, dll.BytesAvailable()) << what;
    EXPECT_EQ(0, dll.FlushBulk()) << what;
    EXPECT_EQ(1, dll.CloseBulk()) << what;
}

TEST(BadPortNames, RandomBytesOfAnyLengthOpenNothing) {
    ProductLibrary dll(TrelwinTest::ProgramFolder());
    ASSERT_TRUE(dll.Loaded());
    FuzzSource fuzz;
    for (int i = 0; i < kPortNameCases; ++i) {
        std::string name;
        do {
            name = fuzz.Bytes(fuzz.Length(kMaxPortNameBytes));
        } while (NamesADevice(name));
        const std::string what = "case " + std::to_string(i) + ", " + std::to_string(name.size()) + " bytes";
        EXPECT_EQ(0, dll.OpenBulk(name.c_str())) << what;
        ExpectNoChannel(dll, what);
    }
    EXPECT_EQ(0, dll.OpenBulk(nullptr));
    ExpectNoChannel(dll, "null name");

    // The library is unharmed: a real channel still moves bytes.
    ExpectLoopRoundTrip(dll, "after the bad names");
}

// --- the name splitter ---

constexpr size_t kSplitChars = 255;
constexpr int kSplitCases = 3000;

// The characters outside angle brackets, as far as the splitter keeps them.
std::wstring KeptCharacters(const std::wstring& name) {
    std::wstring kept;
    int depth = 0;
    for (wchar_t c : name) {
        if (kept.size() >= kSplitChars) break;
        if (c == L'<') ++depth;
        if (depth <= 0) kept += c;
        if (c == L'>') --depth;
    }
    return kept;
}

bool EndsWith(const std::wstring& text, const std::wstring& end) {
    return end.size() <= text.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

TEST(BadFunctionNames, SplitterStaysWithinItsCopyForAnyBrackets) {
    FuzzSource fuzz;
    const std::wstring alphabet = L"::::<<>>abAB_~ ";
    for (int i = 0; i < kSplitCases; ++i) {
        const size_t length = i % 100 == 0 ? 64 * 1024 : fuzz.Length(1024);
        const std::wstring name = fuzz.Text(length, alphabet);
        std::wstring className = L"stale", displayName = L"stale";
        OrvikLogging::SplitFunctionName(name.c_str(), className, displayName);
        const std::wstring what = L"case " + std::to_wstring(i) + L": " + name.substr(0, 80);
        const std::wstring kept = KeptCharacters(name);
        EXPECT_LE(className.size(), kSplitChars) << what;
        EXPECT_TRUE(EndsWith(kept, displayName)) << "the display name ends the kept copy: " << what;
        // (A copy cut at its limit may end inside a "::".)
        if (!className.empty() && kept.size() < kSplitChars) {
            EXPECT_EQ(0u, displayName.rfind(className + L"::", 0)) << "the class part leads the display name: " << what;
        }
    }
}

TEST(BadFunctionNames, UnbalancedBracketsKeepWhatLiesOutside) {
    struct Case {
        const wchar_t* name;
        const wchar_t* className;
        const wchar_t* displayName;
    } cases[] = {
        {L"A::B>>>::C", L"B>>>", L"B>>>::C"},  // closers only: the depth goes negative, all kept
        {L"A::B<<<::C", L"A", L"A::B"},        // never closed: the rest is inside the brackets
        {L"<::>", L"", L""},                   // all inside: nothing kept
        {L"A::B<x>>::C::D", L"C", L"C::D"},    // one closer too many
        {L"::", L"", L""},                     // a bare separator
        {L":::", L"", L":"},                   // adjacent boundaries: no room for a class part
        {L"A::::B", L"", L":B"},
    };
    for (const Case& row : cases) {
        std::wstring className, displayName;
        OrvikLogging::SplitFunctionName(row.name, className, displayName);
        EXPECT_EQ(row.className, className) << row.name;
        EXPECT_EQ(row.displayName, displayName) << row.name;
    }
}

// --- bounded formatting ---

constexpr int kFormatCases = 3000;
constexpr size_t kArgumentSlots = 32;
constexpr size_t kCanaryChars = 16;
constexpr wchar_t kCanary = 0xBEEF;
constexpr size_t kMaxCapacity = 300;

// What a directive takes from the argument list.
enum class Takes { Nothing, Character, Int, Int64, Double, WideText, NarrowText, Pointer, CountTarget };

bool IsInteger(Takes takes) { return takes == Takes::Int || takes == Takes::Int64 || takes == Takes::Pointer; }

struct Directive {
    const wchar_t* conversion;
    Takes takes;
};

const Directive kDirectives[] = {
    {L"d", Takes::Int},       {L"i", Takes::Int},         {L"u", Takes::Int},        {L"x", Takes::Int},
    {L"X", Takes::Int},       {L"o", Takes::Int},         {L"c", Takes::Character},  {L"C", Takes::Character},
    {L"hd", Takes::Int},      {L"ld", Takes::Int},        {L"I32d", Takes::Int},     {L"I64d", Takes::Int64},
    {L"I64X", Takes::Int64},  {L"I64u", Takes::Int64},    {L"e", Takes::Double},     {L"E", Takes::Double},
    {L"f", Takes::Double},    {L"g", Takes::Double},      {L"G", Takes::Double},     {L"s", Takes::WideText},
    {L"ls", Takes::WideText}, {L"ws", Takes::WideText},   {L"S", Takes::NarrowText}, {L"hs", Takes::NarrowText},
    {L"p", Takes::Pointer},   {L"n", Takes::CountTarget}, {L"%", Takes::Nothing},
};
// Directives the runtime may read in more than one way; they end a format, so that
// however many arguments they take, they find only the harmless spare ones.
const wchar_t* const kOddEndings[] = {L"%", L"%y", L"%I_", L"%I6d", L"%l"};
const wchar_t* const kFlags[] = {L"", L"-", L"+", L" ", L"#", L"0", L"-#0"};
const wchar_t* const kWidths[] = {L"", L"1", L"10", L"259", L"300", L"*"};
const wchar_t* const kPrecisions[] = {L"", L".0", L".3", L".261", L".*"};
// Wine's msvcrt (8.0) overruns a stack buffer of its own for integers formatted with a
// precision of 23 or more, or with "#" and a wide field and a precision (Windows does
// not); the library hands callers' formats on unchanged, so integers get small fields
// here and wide fields are tried on texts and floating-point numbers.
const wchar_t* const kIntegerWidths[] = {L"", L"1", L"10", L"16", L"*"};
const wchar_t* const kIntegerPrecisions[] = {L"", L".0", L".3", L".16", L".*"};
constexpr uint32_t kMaxIntegerField = 16;
constexpr uint32_t kMaxStarValue = 300;

const wchar_t kWideArgument[] = L"wide text";
const char kNarrowArgument[] = "narrow text";
int g_countTarget = 0;
// Every spare argument points here: readable as either text, writable for %n.
wchar_t g_spareArgument[64] = L"spare";
// Text between directives: no percent sign, so no directive but the planned ones.
const wchar_t kPlainText[] = L"_=[] xyz";

// A format of random directives between random text, and the argument slots it reads.
struct FormatCase {
    std::wstring format;
    uint32_t slots[kArgumentSlots] = {};
};

template <typename T>
uint32_t Slot(T value) {
    return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(value));
}

std::wstring PlainText(FuzzSource& fuzz, size_t length) {
    std::wstring text(length, L' ');
    for (wchar_t& c : text) c = kPlainText[fuzz.Number(0, std::size(kPlainText) - 2)];
    return text;
}

FormatCase MakeFormatCase(FuzzSource& fuzz) {
    FormatCase made;
    std::fill(std::begin(made.slots), std::end(made.slots), Slot(g_spareArgument));
    size_t used = 0;
    auto take = [&](uint32_t value) {
        if (used < kArgumentSlots) made.slots[used++] = value;
    };
    const int directives = static_cast<int>(fuzz.Number(0, 6));
    for (int d = 0; d < directives && used + 4 <= kArgumentSlots; ++d) {
        made.format += PlainText(fuzz, fuzz.Number(0, 12));
        made.format += L'%';
        const Directive& directive = kDirectives[fuzz.Number(0, std::size(kDirectives) - 1)];
        if (directive.takes == Takes::Nothing) {
            // The runtime reads "%%" with a field as taking an argument: plain only.
            made.format += directive.conversion;
            continue;
        }
        made.format += kFlags[fuzz.Number(0, std::size(kFlags) - 1)];
        const bool integer = IsInteger(directive.takes);
        const std::wstring width = integer ? kIntegerWidths[fuzz.Number(0, std::size(kIntegerWidths) - 1)]
                                           : kWidths[fuzz.Number(0, std::size(kWidths) - 1)];
        const std::wstring precision = integer ? kIntegerPrecisions[fuzz.Number(0, std::size(kIntegerPrecisions) - 1)]
                                               : kPrecisions[fuzz.Number(0, std::size(kPrecisions) - 1)];
        made.format += width + precision;
        const uint32_t maxField = integer ? kMaxIntegerField : kMaxStarValue;
        if (width == L"*") take(fuzz.Number(0, maxField));
        if (precision == L".*") take(fuzz.Number(0, maxField));
        made.format += directive.conversion;
        switch (directive.takes) {
            case Takes::Nothing: break;
            // Characters the runtime can convert: it miscounts those it cannot.
            case Takes::Character: take(fuzz.Number(0x20, 0x7E)); break;
            case Takes::Int: take(fuzz.Number(0, UINT32_MAX)); break;
            case Takes::Int64:
            case Takes::Double:  // any 64 bits are some double: a number, an infinity or a NaN
                take(fuzz.Number(0, UINT32_MAX));
                take(fuzz.Number(0, UINT32_MAX));
                break;
            case Takes::WideText: take(Slot(kWideArgument)); break;
            case Takes::NarrowText: take(Slot(kNarrowArgument)); break;
            case Takes::Pointer: take(fuzz.Number(0, UINT32_MAX)); break;
            case Takes::CountTarget: take(Slot(&g_countTarget)); break;
        }
    }
    if (fuzz.Chance(4)) made.format += kOddEndings[fuzz.Number(0, std::size(kOddEndings) - 1)];
    return made;
}

int Format(wchar_t* buffer, size_t capacity, const FormatCase& c) {
    const uint32_t* s = c.slots;
    return OrvikUtils::FormatWide(buffer, capacity, c.format.c_str(), s[0], s[1], s[2], s[3], s[4], s[5], s[6], s[7],
                                  s[8], s[9], s[10], s[11], s[12], s[13], s[14], s[15], s[16], s[17], s[18], s[19],
                                  s[20], s[21], s[22], s[23], s[24], s[25], s[26], s[27], s[28], s[29], s[30], s[31]);
}

int MeasureVa(const wchar_t* format, ...) {
    va_list args;
    va_start(args, format);
    int length = OrvikUtils::MeasureFormatWide(format, args);
    va_end(args);
    return length;
}

int Measure(const FormatCase& c) {
    const uint32_t* s = c.slots;
    return MeasureVa(c.format.c_str(), s[0], s[1], s[2], s[3], s[4], s[5], s[6], s[7], s[8], s[9], s[10], s[11], s[12],
                     s[13], s[14], s[15], s[16], s[17], s[18], s[19], s[20], s[21], s[22], s[23], s[24], s[25], s[26],
                     s[27], s[28], s[29], s[30], s[31]);
}

TEST(BadFormats, EveryDirectiveStaysInsideItsBuffer) {
    FuzzSource fuzz;
    for (int i = 0; i < kFormatCases; ++i) {
        const FormatCase c = MakeFormatCase(fuzz);
        const std::wstring what = L"case " + std::to_wstring(i) + L": " + c.format;
        const int measured = Measure(c);
        const size_t capacity = fuzz.Number(1, kMaxCapacity);
        std::vector<wchar_t> buffer(capacity + kCanaryChars, kCanary);
        const int written = Format(buffer.data(), capacity, c);

        EXPECT_TRUE(std::all_of(buffer.begin() + capacity, buffer.end(), [](wchar_t w) { return w == kCanary; }))
            << "written past the capacity: " << what;
        const size_t terminated = std::find(buffer.begin(), buffer.begin() + capacity, L'\0') - buffer.begin();
        ASSERT_LT(terminated, capacity) << "no terminator inside the capacity: " << what;
        if (measured >= 0 && static_cast<size_t>(measured) < capacity) {
            EXPECT_EQ(measured, written) << what;
            EXPECT_EQ(static_cast<size_t>(measured), terminated) << what;
        } else {
            // Cut, or a directive the runtime measures and formats differently: never a
            // count beyond the buffer.
            EXPECT_TRUE(written == -1 || static_cast<size_t>(written) < capacity) << written << ", " << what;
        }
        if (measured >= 0) {
            // The exact buffer the entry points make holds the whole text.
            std::vector<wchar_t> exact(static_cast<size_t>(measured) + 1 + kCanaryChars, kCanary);
            EXPECT_EQ(measured, Format(exact.data(), static_cast<size_t>(measured) + 1, c)) << what;
            EXPECT_EQ(kCanary, exact[static_cast<size_t>(measured) + 1]) << what;
        }
    }
}

}  // namespace
}  // namespace Hardening

// This program has no library module of its own.
OrvikLogging::CLogModule* const OrvikLogging::g_pLogModule = nullptr;
OrvikLogging::CLogSourceFile* OrvikLogging::LibrarySourceFile() { return nullptr; }
