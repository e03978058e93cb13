#include "tools/logview/TimeBase.h"

namespace LogView {

namespace {

const int64_t kCounterPeriodUs = 10000000000LL;  // the counter column restarts every 10,000 s
const int64_t kMicrosecondsPerSecond = 1000000;
const size_t kMostProcesses = 65536;  // elapsed sums kept; beyond, the oldest go
// The end of the axis (about 31,700 years): sums stop there, so that no time and no
// difference of two times leaves 64 bits.
const int64_t kLatestTimeUs = 1000000000000000000LL;
const int64_t kMostWraps = kLatestTimeUs / kCounterPeriodUs;
const int64_t kMicrosecondsPerMillisecond = 1000;

int64_t SumUpToLatest(int64_t time, int64_t step) { return time > kLatestTimeUs - step ? kLatestTimeUs : time + step; }

bool DigitsAt(const std::wstring& text, size_t at, size_t count, int& value) {
    if (text.size() < at + count) return false;
    value = 0;
    for (size_t i = 0; i < count; ++i) {
        wchar_t c = text[at + i];
        if (c < L'0' || c > L'9') return false;
        value = value * 10 + (c - L'0');
    }
    return true;
}

// Days since 1970-01-01 of a civil date (proleptic Gregorian).
int64_t DaysFromCivil(int year, int month, int day) {
    year -= month <= 2 ? 1 : 0;
    const int64_t era = (year >= 0 ? year : year - 399) / 400;
    const int64_t yearOfEra = year - era * 400;
    const int64_t dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + dayOfEra - 719468;
}

// "2026/12/22" or "20261222"; "19:37:18" or "193718".
bool ClockTime(const LogRecord& record, int64_t& time) {
    int year = 0, month = 1, day = 1, hour = 0, minute = 0, second = 0;
    const std::wstring& d = record.date;
    const std::wstring& t = record.time;
    bool compactDate = d.size() == 8;
    bool haveDate = DigitsAt(d, 0, 4, year) && DigitsAt(d, compactDate ? 4 : 5, 2, month) &&
                    DigitsAt(d, compactDate ? 6 : 8, 2, day);
    bool compactTime = t.size() == 6;
    bool haveTime = DigitsAt(t, 0, 2, hour) && DigitsAt(t, compactTime ? 2 : 3, 2, minute) &&
                    DigitsAt(t, compactTime ? 4 : 6, 2, second);
    if (!haveDate && !haveTime) return false;
    int64_t days = haveDate ? DaysFromCivil(year, month, day) : 0;
    time = ((days * 24 + hour) * 60 + minute) * 60 * kMicrosecondsPerSecond + second * kMicrosecondsPerSecond;
    return true;
}

}  // namespace

const char* TimeBase::SourceName(TimeSource source) {
    switch (source) {
        case TimeSource::Counter: return "counter";
        case TimeSource::Elapsed: return "elapsed";
        case TimeSource::Clock: return "clock";
        case TimeSource::LineOrder: return "order";
        case TimeSource::Undecided: break;
    }
    return "order";
}

void TimeBase::Decide(const LogRecord& record) {
    if (record.hasCounter) {
        m_source = TimeSource::Counter;
    } else if (record.hasElapsed) {
        m_source = TimeSource::Elapsed;
    } else if (!record.date.empty() || !record.time.empty()) {
        m_source = TimeSource::Clock;
    } else if (record.hasMarkers) {
        m_source = TimeSource::LineOrder;
    }
}

bool TimeBase::CounterTime(const LogRecord& record, int64_t& time) {
    if (!record.hasCounter || record.counter >= static_cast<uint64_t>(kCounterPeriodUs)) return false;
    // Lines are appended in time order, so a big step back is the column restarting.
    if (m_haveCounter && record.counter + kCounterPeriodUs / 2 < m_lastCounter && m_wraps < kMostWraps) ++m_wraps;
    if (!m_haveCounter) m_firstCounterTime = static_cast<int64_t>(record.counter);
    m_haveCounter = true;
    m_lastCounter = record.counter;
    time = static_cast<int64_t>(record.counter) + m_wraps * kCounterPeriodUs;
    return true;
}

// The first elapsed value of a process counts from the counter's origin, each later one
// from its previous line.
bool TimeBase::ElapsedTime(const LogRecord& record, int64_t& time) {
    if (!record.hasElapsed || record.elapsedMs > kLongestElapsedMs) return false;
    auto found = m_processTime.find(record.pid);
    if (found == m_processTime.end()) {
        if (m_processTime.size() >= kMostProcesses) m_processTime.erase(m_processTime.begin());
        found = m_processTime.emplace(record.pid, 0).first;
    }
    found->second = SumUpToLatest(found->second, static_cast<int64_t>(record.elapsedMs) * kMicrosecondsPerMillisecond);
    time = found->second;
    return true;
}

// The log's column is the same clock reduced modulo 10^10: the capture's time goes to the
// period nearest the log's first line.
int64_t TimeBase::FromCounterClock(uint64_t microseconds) const {
    const int64_t reduced = static_cast<int64_t>(microseconds % static_cast<uint64_t>(kCounterPeriodUs));
    const int64_t distance = m_firstCounterTime - reduced + kCounterPeriodUs / 2;
    int64_t periods = distance / kCounterPeriodUs;
    if (distance < 0 && distance % kCounterPeriodUs != 0) --periods;  // rounded down, not towards 0
    return reduced + periods * kCounterPeriodUs;
}

int64_t TimeBase::TimeOf(const LogRecord& record) {
    if (m_source == TimeSource::Undecided) Decide(record);
    int64_t time = m_last;
    bool have = false;
    switch (m_source) {
        case TimeSource::Counter: have = CounterTime(record, time); break;
        case TimeSource::Elapsed: have = ElapsedTime(record, time); break;
        case TimeSource::Clock: have = ClockTime(record, time); break;
        case TimeSource::LineOrder:
            time = static_cast<int64_t>(record.lineNumber);
            have = true;
            break;
        case TimeSource::Undecided: break;
    }
    if (have) m_last = time;
    return time;
}

}  // namespace LogView
