#include "tools/logview/LogLineParser.h"

#include <cwctype>

namespace LogView {

namespace {

const size_t kCompactDateTimeDigits = 14, kCompactDateDigits = 8, kCompactTimeDigits = 6;
const size_t kCounterDigits = 10;
const uint64_t kLargestId = 0xFFFFFFFF;  // process ids and source lines are 32-bit numbers
const size_t kSourceLineBlanks = 6;      // the source line column of a line without one
const wchar_t kDurationStart[] = L" (Dur: ";
const wchar_t kDurationEnd[] = L" us)";

bool IsDigit(wchar_t c) { return c >= L'0' && c <= L'9'; }
bool IsHex(wchar_t c) { return std::iswxdigit(c) != 0; }

// A cursor over the line; each Take consumes a column only when it matches whole.
class Cursor {
public:
    explicit Cursor(const std::wstring& text) : m_text(text) {}
    size_t Position() const { return m_at; }
    wchar_t Peek(size_t ahead = 0) const { return m_at + ahead < m_text.size() ? m_text[m_at + ahead] : L'\0'; }
    size_t DigitsAhead(size_t from = 0) const {
        size_t n = 0;
        while (IsDigit(Peek(from + n))) ++n;
        return n;
    }
    bool Literal(const wchar_t* text) {
        size_t n = std::char_traits<wchar_t>::length(text);
        if (m_text.compare(m_at, n, text) != 0) return false;
        m_at += n;
        return true;
    }
    std::wstring Take(size_t n) {
        std::wstring part = m_text.substr(m_at, n);
        m_at += n;
        return part;
    }
    uint64_t Number(size_t digits) {
        uint64_t value = 0;
        for (size_t i = 0; i < digits; ++i) value = value * 10 + static_cast<uint64_t>(m_text[m_at + i] - L'0');
        m_at += digits;
        return value;
    }
    void Reset(size_t at) { m_at = at; }

private:
    const std::wstring& m_text;
    size_t m_at = 0;
};

const size_t kLongestNumber = 18;  // digits that always fit 64 bits

// "NNNN<end>" with at least minDigits digits; false (cursor unchanged) otherwise.
bool TakeNumber(Cursor& at, size_t minDigits, const wchar_t* end, uint64_t& value) {
    size_t start = at.Position();
    size_t digits = at.DigitsAhead();
    if (digits < minDigits || digits > kLongestNumber) return false;
    value = at.Number(digits);
    if (at.Literal(end)) return true;
    at.Reset(start);
    return false;
}

bool TakeDateTime(Cursor& at, LogRecord& record) {
    size_t digits = at.DigitsAhead();
    if (digits == 4 && at.Peek(4) == L'/' && at.DigitsAhead(5) == 2 && at.Peek(7) == L'/' && at.DigitsAhead(8) == 2 &&
        at.Peek(10) == L' ') {
        record.date = at.Take(10);
        at.Take(1);
        digits = at.DigitsAhead();
    }
    if (digits == 2 && at.Peek(2) == L':' && at.DigitsAhead(3) == 2 && at.Peek(5) == L':' && at.DigitsAhead(6) == 2 &&
        at.Peek(8) == L' ') {
        record.time = at.Take(8);
        at.Take(1);
        return true;
    }
    if (!record.date.empty()) return true;
    // Compact forms: no blank after them; digits followed by a blank are the counter.
    if (digits == 0 || at.Peek(digits) == L' ') return false;
    if (digits == kCompactDateTimeDigits) {
        record.date = at.Take(kCompactDateDigits);
        record.time = at.Take(kCompactTimeDigits);
    } else if (digits == kCompactDateDigits) {
        record.date = at.Take(digits);
    } else if (digits == kCompactTimeDigits) {
        record.time = at.Take(digits);
    } else {
        return false;
    }
    return true;
}

bool TakeCounter(Cursor& at, LogRecord& record) {
    size_t start = at.Position();
    at.Literal(L":");
    if (at.DigitsAhead() == kCounterDigits && at.Peek(kCounterDigits) == L' ') {
        record.counter = at.Number(kCounterDigits);
        at.Take(1);
        record.hasCounter = true;
        return true;
    }
    at.Reset(start);
    return false;
}

bool TakeTid(Cursor& at, LogRecord& record) {
    size_t start = at.Position();
    if (!at.Literal(L"{tid: 0x")) return false;
    uint32_t value = 0;
    size_t n = 0;
    while (IsHex(at.Peek(n)) && n < 8) {
        wchar_t c = at.Peek(n);
        value = value * 16 + static_cast<uint32_t>(IsDigit(c) ? c - L'0' : (std::towupper(c) - L'A' + 10));
        ++n;
    }
    at.Take(n);
    if (n >= 4 && at.Literal(L"} ")) {
        record.tid = value;
        record.hasTid = true;
        return true;
    }
    at.Reset(start);
    return false;
}

// "<open>NNNN<close>": a bracketed number such as "(000012 ms) " or "[288] ".
bool TakeBracketed(Cursor& at, const wchar_t* open, size_t minDigits, const wchar_t* close, uint64_t& value) {
    size_t start = at.Position();
    if (at.Literal(open) && TakeNumber(at, minDigits, close, value)) return true;
    at.Reset(start);
    return false;
}

void TakeColumns(Cursor& at, LogRecord& record) {
    TakeDateTime(at, record);
    TakeCounter(at, record);
    uint64_t value = 0;
    if (TakeBracketed(at, L"(", 6, L" ms) ", value) && value <= kLongestElapsedMs) {
        record.elapsedMs = value;
        record.hasElapsed = true;
    }
    if (TakeBracketed(at, L"[", 1, L"] ", value) && value <= kLargestId) {
        record.pid = static_cast<uint32_t>(value);
        record.hasPid = true;
    }
    TakeTid(at, record);
    if (!record.hasCounter) return;
    if (TakeNumber(at, 4, L": ", value) && value <= kLargestId) {
        record.sourceLine = static_cast<uint32_t>(value);
        record.hasSourceLine = true;
    } else {
        at.Literal(std::wstring(kSourceLineBlanks, L' ').c_str());  // a line without a source line
    }
}

struct MarkerKind {
    const wchar_t* marker;
    LineKind kind;
};
const MarkerKind kMarkerKinds[] = {
    {L"->", LineKind::Entry}, {L"<-", LineKind::Exit},  {L"++", LineKind::Header}, {L"**", LineKind::ErrorText},
    {L"EX", LineKind::Other}, {L"##", LineKind::Other}, {L"WN", LineKind::Other},  {L"ST", LineKind::Other},
    {L"DB", LineKind::Other}, {L"LK", LineKind::Other}, {L"IP", LineKind::Other},
};

// "(I<level>) " and "(M<n>) " carry a number.
bool IsNumberedMarker(const std::wstring& marker) {
    if (marker.size() < 2 || marker.size() > 3 || (marker[0] != L'I' && marker[0] != L'M')) return false;
    for (size_t i = 1; i < marker.size(); ++i) {
        if (!IsDigit(marker[i])) return false;
    }
    return true;
}

bool TakeMarker(Cursor& at, LogRecord& record) {
    if (at.Peek() != L'(') return false;
    size_t close = 1;
    while (close <= 4 && at.Peek(close) != L')' && at.Peek(close) != L'\0') ++close;
    if (at.Peek(close) != L')' || at.Peek(close + 1) != L' ') return false;
    std::wstring marker = at.Take(close + 2).substr(1, close - 1);
    LineKind kind = LineKind::Other;
    bool known = IsNumberedMarker(marker);
    for (const MarkerKind& k : kMarkerKinds) {
        if (marker == k.marker) {
            kind = k.kind;
            known = true;
        }
    }
    if (!known) {
        at.Reset(at.Position() - close - 2);
        return false;
    }
    if (!record.hasMarkers) {
        record.marker = marker;
        record.kind = kind;
        record.hasMarkers = true;
    }
    return true;
}

void TakeDuration(LogRecord& record) {
    std::wstring& text = record.text;
    while (!text.empty() && text.back() == L' ') text.pop_back();
    if (text.size() < 4 || text.compare(text.size() - 4, 4, kDurationEnd) != 0) return;
    size_t start = text.rfind(kDurationStart);
    if (start == std::wstring::npos) return;
    size_t digitsAt = start + std::char_traits<wchar_t>::length(kDurationStart);
    size_t digits = text.size() - 4 - digitsAt;
    if (digits == 0 || digits > kLongestNumber) return;
    uint64_t value = 0;
    for (size_t i = 0; i < digits; ++i) {
        if (!IsDigit(text[digitsAt + i])) return;
        value = value * 10 + static_cast<uint64_t>(text[digitsAt + i] - L'0');
    }
    if (value > kLongestDurationUs) return;
    record.durationUs = value;
    record.hasDuration = true;
    text.erase(start);
}

}  // namespace

std::wstring FunctionName(const LogRecord& record) {
    size_t end = record.text.find_first_of(L" (");
    return record.text.substr(0, end);
}

LogRecord ParseLogLine(const std::wstring& line, uint64_t lineNumber) {
    LogRecord record;
    record.lineNumber = lineNumber;
    record.original = line;
    record.mark = MarkOf(line);
    if (record.mark != MarkKind::None) {
        record.kind = LineKind::Mark;
        record.text = line;
        return record;
    }
    Cursor at(line);
    TakeColumns(at, record);
    while (TakeMarker(at, record)) {
    }
    size_t textStart = at.Position();
    // Header labels are right-aligned with blanks of their own: no indentation there.
    if (record.hasMarkers && record.kind != LineKind::Header) {
        size_t blanks = 0;
        while (textStart + blanks < line.size() && line[textStart + blanks] == L' ') ++blanks;
        record.depth = static_cast<unsigned>(blanks / 2);
        textStart += record.depth * 2;
    }
    record.text = line.substr(textStart);
    if (record.kind == LineKind::Exit) TakeDuration(record);
    return record;
}

}  // namespace LogView
