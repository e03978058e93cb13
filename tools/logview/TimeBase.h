// One time axis for a whole log, in microseconds, from the best clock its lines carry: the
// microsecond counter (unwrapped where it restarts every 10,000 s), else the elapsed
// milliseconds summed per process, else date and time of day, else the order of the lines.
// The first line with columns decides; a line without that column keeps the last time.
#pragma once
#include <cstdint>
#include <map>

#include "tools/logview/LogRecord.h"

namespace LogView {

enum class TimeSource { Undecided, Counter, Elapsed, Clock, LineOrder };

class TimeBase {
public:
    int64_t TimeOf(const LogRecord& record);
    TimeSource Source() const { return m_source; }
    // A time on the performance counter in microseconds, not reduced (as a capture has it),
    // on this axis; only for a log whose axis is the counter column.
    int64_t FromCounterClock(uint64_t microseconds) const;
    static const char* SourceName(TimeSource source);

private:
    void Decide(const LogRecord& record);
    bool CounterTime(const LogRecord& record, int64_t& time);
    bool ElapsedTime(const LogRecord& record, int64_t& time);

    TimeSource m_source = TimeSource::Undecided;
    int64_t m_last = 0;
    int64_t m_wraps = 0;
    bool m_haveCounter = false;
    uint64_t m_lastCounter = 0;
    int64_t m_firstCounterTime = 0;
    std::map<uint32_t, int64_t> m_processTime;  // elapsed sums, per process
};

}  // namespace LogView
