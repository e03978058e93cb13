// The lines the log writer adds between traced lines: the queued-lines block around lines
// that waited while the file could not be opened, and the size-limit message.
#pragma once
#include <string>

namespace LogView {

enum class MarkKind { None, QueuedStart, QueuedEnd, QueuedDropped, Limit };

MarkKind MarkOf(const std::wstring& line);
// The name a mark has in the JSON outputs ("queued-start", ...); empty for None.
const char* MarkName(MarkKind kind);
// Where a size-limit message at text[from] ends, when more text follows it on the same line
// (the writer gives the message no line end); npos otherwise.
size_t LimitMessageEnd(const std::wstring& text, size_t from = 0);

}  // namespace LogView
