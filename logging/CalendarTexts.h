// The date and time columns of the second the module's last line was made in. Lines come
// many to a second, and the calendar formatting costs more than the rest of a prefix; the
// texts depend only on the fields the formats read and on the form, so they are kept until
// one of those changes. The clock itself is still read for every line. Module state: used
// with the module's lock held, like the scratch text.
#pragma once
#include <ctime>
#include <string>

namespace OrvikLogging {

class CCalendarTexts {
public:
    // True when `date` and `time` below were made for this second in this form.
    bool Holds(const std::tm& calendar, bool compact) const {
        return m_valid && compact == m_compact && calendar.tm_sec == m_key.tm_sec && calendar.tm_min == m_key.tm_min &&
               calendar.tm_hour == m_key.tm_hour && calendar.tm_mday == m_key.tm_mday &&
               calendar.tm_mon == m_key.tm_mon && calendar.tm_year == m_key.tm_year;
    }
    // Keeps the texts made for this second and form. Throws std::bad_alloc, then holds nothing.
    void Keep(const std::tm& calendar, bool compact, const std::wstring& date, const std::wstring& time) {
        m_valid = false;
        m_date = date;
        m_time = time;
        m_key = calendar;
        m_compact = compact;
        m_valid = true;
    }
    const std::wstring& Date() const { return m_date; }
    const std::wstring& Time() const { return m_time; }

private:
    bool m_valid = false;
    bool m_compact = false;
    std::tm m_key = {};
    std::wstring m_date;
    std::wstring m_time;
};

}  // namespace OrvikLogging
