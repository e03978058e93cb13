#include "tools/logview/LogMarks.h"

namespace LogView {

namespace {

const wchar_t kQueuedStart[] = L"--- Queued Lines Start ---";
const wchar_t kQueuedEnd[] = L"--- Queued Lines End ---";
const wchar_t kQueuedDropped[] = L"--- Queued Lines Dropped: ";
const wchar_t kLimitStart[] = L"*** FILE SIZE LIMIT REACHED, LOGGING DISABLED FOR ";
const wchar_t kLimitEnd[] = L" MODULE ***";

bool StartsWith(const std::wstring& text, const wchar_t* prefix) {
    return text.compare(0, std::char_traits<wchar_t>::length(prefix), prefix) == 0;
}

}  // namespace

MarkKind MarkOf(const std::wstring& line) {
    if (line == kQueuedStart) return MarkKind::QueuedStart;
    if (line == kQueuedEnd) return MarkKind::QueuedEnd;
    if (StartsWith(line, kQueuedDropped)) return MarkKind::QueuedDropped;
    if (StartsWith(line, kLimitStart)) return MarkKind::Limit;
    return MarkKind::None;
}

const char* MarkName(MarkKind kind) {
    switch (kind) {
        case MarkKind::QueuedStart: return "queued-start";
        case MarkKind::QueuedEnd: return "queued-end";
        case MarkKind::QueuedDropped: return "queued-dropped";
        case MarkKind::Limit: return "limit";
        case MarkKind::None: break;
    }
    return "";
}

size_t LimitMessageEnd(const std::wstring& text, size_t from) {
    if (text.compare(from, std::char_traits<wchar_t>::length(kLimitStart), kLimitStart) != 0) {
        return std::wstring::npos;
    }
    size_t end = text.find(kLimitEnd, from);
    if (end == std::wstring::npos || end > text.find(L'\n', from)) return std::wstring::npos;
    end += std::char_traits<wchar_t>::length(kLimitEnd);
    if (end >= text.size() || text[end] == L'\r' || text[end] == L'\n') return std::wstring::npos;
    return end;
}

}  // namespace LogView
