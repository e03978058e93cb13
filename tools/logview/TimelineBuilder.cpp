#include "tools/logview/TimelineBuilder.h"

namespace LogView {

namespace {

const size_t kMostOpenCalls = 65536;      // entries waiting for their exit, all lanes together
const size_t kMostHeaderLines = 300;      // the six header lines and up to 256 module lines
const size_t kLongestHeaderText = 65536;  // characters of a header mark's text

Lane LaneOf(const LogRecord& record) {
    Lane lane;
    lane.hasPid = record.hasPid;
    lane.pid = record.pid;
    lane.hasTid = record.hasTid;
    lane.tid = record.tid;
    return lane;
}

// The duration the exit line gives, where it gives one within the column's range.
bool HasDuration(const LogRecord& record) { return record.hasDuration && record.durationUs <= kLongestDurationUs; }

}  // namespace

void TimelineBuilder::EmitUnpairedEntry(const Lane& lane, const OpenCall& open, unsigned nesting) {
    TimelineEvent event;
    event.type = EventType::UnpairedEntry;
    event.lane = lane;
    event.name = open.name;
    event.startUs = open.startUs;
    event.nesting = nesting;
    event.firstLine = event.lastLine = open.line;
    event.firstOriginal = open.original;
    m_sink.OnEvent(event);
}

void TimelineBuilder::Enter(const LogRecord& record, const Lane& lane, int64_t timeUs) {
    std::vector<OpenCall>& stack = m_open[lane];
    OpenCall open{FunctionName(record), timeUs, record.lineNumber, record.original};
    if (m_openCount >= kMostOpenCalls) {
        EmitUnpairedEntry(lane, open, static_cast<unsigned>(stack.size()));
        if (stack.empty()) m_open.erase(lane);
        return;
    }
    stack.push_back(std::move(open));
    ++m_openCount;
}

void TimelineBuilder::Leave(const LogRecord& record, const Lane& lane, int64_t timeUs) {
    std::wstring name = FunctionName(record);
    auto found = m_open.find(lane);
    size_t match = 0;
    bool paired = false;
    if (found != m_open.end()) {
        for (size_t i = found->second.size(); i-- > 0;) {
            if (found->second[i].name == name) {
                match = i;
                paired = true;
                break;
            }
        }
    }
    TimelineEvent event;
    event.lane = lane;
    event.name = name;
    event.lastLine = record.lineNumber;
    event.lastOriginal = record.original;
    if (!paired) {
        event.type = EventType::UnpairedExit;
        event.firstLine = record.lineNumber;
        event.durationFromLog = HasDuration(record);
        event.durationUs = event.durationFromLog ? static_cast<int64_t>(record.durationUs) : 0;
        event.startUs = timeUs - event.durationUs;
        event.nesting = record.depth;
        m_sink.OnEvent(event);
        return;
    }
    std::vector<OpenCall>& stack = found->second;
    while (stack.size() > match + 1) {
        EmitUnpairedEntry(lane, stack.back(), static_cast<unsigned>(stack.size() - 1));
        stack.pop_back();
        --m_openCount;
    }
    OpenCall& open = stack.back();
    event.type = EventType::Call;
    event.startUs = open.startUs;
    event.durationFromLog = HasDuration(record);
    event.durationUs = event.durationFromLog ? static_cast<int64_t>(record.durationUs) : timeUs - open.startUs;
    event.nesting = static_cast<unsigned>(match);
    event.firstLine = open.line;
    event.firstOriginal = std::move(open.original);
    stack.pop_back();
    --m_openCount;
    if (stack.empty()) m_open.erase(found);
    m_sink.OnEvent(event);
}

void TimelineBuilder::FlushHeader() {
    if (!m_inHeader) return;
    m_inHeader = false;
    m_sink.OnEvent(m_header);
    m_header = TimelineEvent();
    m_headerLines = 0;
}

// A header block starts with its first label; the lines after it, up to the next line of
// another kind, belong to the same mark.
void TimelineBuilder::AddHeaderLine(const LogRecord& record, const Lane& lane, int64_t timeUs) {
    bool startsBlock = record.text.find(L"Module File Name:") != std::wstring::npos;
    if (m_inHeader && (startsBlock || m_headerLines >= kMostHeaderLines)) FlushHeader();
    if (!m_inHeader) {
        m_inHeader = true;
        m_header.type = EventType::Mark;
        m_header.markKind = "header";
        m_header.lane = lane;
        m_header.name = L"header";
        m_header.startUs = timeUs;
        m_header.firstLine = record.lineNumber;
    }
    m_header.lastLine = record.lineNumber;
    if (m_header.firstOriginal.size() + record.original.size() < kLongestHeaderText) {
        if (m_headerLines > 0) m_header.firstOriginal += L'\n';
        m_header.firstOriginal += record.original;
    }
    ++m_headerLines;
}

void TimelineBuilder::EmitMark(const LogRecord& record, const Lane& lane, int64_t timeUs, const char* kind) {
    TimelineEvent event;
    event.type = EventType::Mark;
    event.markKind = kind;
    event.lane = lane;
    event.name = record.text;
    event.startUs = timeUs;
    event.firstLine = event.lastLine = record.lineNumber;
    event.firstOriginal = record.original;
    m_sink.OnEvent(event);
}

void TimelineBuilder::Add(const LogRecord& record, int64_t timeUs) {
    Lane lane = LaneOf(record);
    if (record.kind == LineKind::Header) {
        AddHeaderLine(record, lane, timeUs);
        return;
    }
    // Module list lines follow the header without a marker of their own.
    if (m_inHeader && record.kind == LineKind::Plain && m_headerLines < kMostHeaderLines) {
        AddHeaderLine(record, m_header.lane, timeUs);
        return;
    }
    FlushHeader();
    switch (record.kind) {
        case LineKind::Entry: Enter(record, lane, timeUs); break;
        case LineKind::Exit: Leave(record, lane, timeUs); break;
        case LineKind::ErrorText: EmitMark(record, lane, timeUs, "error"); break;
        case LineKind::Mark: EmitMark(record, lane, timeUs, MarkName(record.mark)); break;
        case LineKind::Header:
        case LineKind::Other:
        case LineKind::Plain: break;
    }
}

void TimelineBuilder::Finish() {
    FlushHeader();
    for (auto& [lane, stack] : m_open) {
        for (size_t i = 0; i < stack.size(); ++i) EmitUnpairedEntry(lane, stack[i], static_cast<unsigned>(i));
    }
    m_open.clear();
    m_openCount = 0;
}

}  // namespace LogView
