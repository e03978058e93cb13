#include "tools/faxbulk/Redial.h"

#include <windows.h>

#include <string>

#include "fax/modem/ResultCode.h"

namespace FaxBulk {

namespace {

constexpr DWORD kStopLookMs = 100;  // how soon a stop is seen during the wait

bool EndsWith(const std::string& text, const char* end) {
    const std::string tail(end);
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

}  // namespace

bool IsWorthRedialling(const Fax::SessionReport& report) {
    if (report.outcome != Fax::SessionOutcome::NoAnswer) return false;
    return EndsWith(report.reason, Fax::ResultName(Fax::ModemResult::Busy)) ||
           EndsWith(report.reason, Fax::ResultName(Fax::ModemResult::NoAnswer));
}

bool WaitBeforeRedial(unsigned seconds, const Fax::StopSignal& stop) {
    const ULONGLONG end = GetTickCount64() + static_cast<ULONGLONG>(seconds) * 1000;
    while (!stop.Raised()) {
        const ULONGLONG now = GetTickCount64();
        if (now >= end) return true;
        Sleep(static_cast<DWORD>(end - now < kStopLookMs ? end - now : kStopLookMs));
    }
    return false;
}

}  // namespace FaxBulk
