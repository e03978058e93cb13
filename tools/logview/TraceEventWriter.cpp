#include "tools/logview/TraceEventWriter.h"

#include <cstdio>

#include "tools/logview/JsonText.h"

namespace LogView {

namespace {

const size_t kMostNamedLanes = 65536;

const char* InstantName(const TimelineEvent& event) {
    switch (event.type) {
        case EventType::UnpairedEntry: return "unpaired entry";
        case EventType::UnpairedExit: return "unpaired exit";
        case EventType::Mark:
        case EventType::Call: break;
    }
    return event.markKind;
}

// The leading comma means a member must already stand in the object; the key goes in unescaped.
void AppendField(std::string& line, const char* key, long long value) {
    line += ",\"";
    line += key;
    line += "\":";
    AppendJsonNumber(line, value);
}

}  // namespace

TraceEventWriter::TraceEventWriter(OutputStream& out) : m_out(out) {
    m_out.Write("{\"displayTimeUnit\":\"ms\",\"traceEvents\":[\n");
}

// Separators go before a record, so the last one needs no trailing comma.
void TraceEventWriter::Begin(std::string& line) {
    if (!m_first) line += ",\n";
    m_first = false;
}

// "[288]" and "tid 0x0124", as the log writes them, for the viewers' lane labels.
void TraceEventWriter::NameLane(const Lane& lane) {
    // The size test runs first, so the set stops growing at the cap; later lanes go unlabelled but
    // their events are still written.
    if (m_named.size() >= kMostNamedLanes || !m_named.insert(lane).second) return;
    char names[192];
    snprintf(names, sizeof names,
             "{\"ph\":\"M\",\"name\":\"process_name\",\"pid\":%u,\"tid\":%u,\"args\":{\"name\":\"[%u]\"}},\n"
             "{\"ph\":\"M\",\"name\":\"thread_name\",\"pid\":%u,\"tid\":%u,\"args\":{\"name\":\"tid 0x%04X\"}}",
             lane.pid, lane.tid, lane.pid, lane.pid, lane.tid, lane.tid);
    std::string line;
    Begin(line);
    m_out.Write(line + names);
}

void TraceEventWriter::OnEvent(const TimelineEvent& event) {
    // Must precede Begin for this event: otherwise, on the first event, the name records would
    // take a comma right after the opening bracket.
    if (event.lane.hasPid || event.lane.hasTid) NameLane(event.lane);
    std::string line;
    Begin(line);
    const bool call = event.type == EventType::Call;
    line += call ? "{\"ph\":\"X\",\"name\":" : "{\"ph\":\"i\",\"s\":\"t\",\"name\":";
    if (call) {
        AppendJsonString(line, event.name);
    } else {
        AppendJsonString(line, InstantName(event));
    }
    line += ",\"cat\":";
    AppendJsonString(line, call ? "call" : event.type == EventType::Mark ? "mark" : "unpaired");
    AppendField(line, "pid", event.lane.pid);
    AppendField(line, "tid", event.lane.tid);
    AppendField(line, "ts", event.startUs);
    if (call) AppendField(line, "dur", event.durationUs);
    line += ",\"args\":{\"line\":";
    AppendJsonNumber(line, static_cast<long long>(event.firstLine));
    if (!call) {
        line += ",\"text\":";
        // An unpaired line's title is a fixed phrase, so its own name is kept here.
        AppendJsonString(line, event.type == EventType::Mark ? event.firstOriginal : event.name);
    } else {
        line += ",\"exit_line\":";
        AppendJsonNumber(line, static_cast<long long>(event.lastLine));
        line += ",\"nesting\":";
        AppendJsonNumber(line, event.nesting);
    }
    line += "}}";
    m_out.Write(line);
}

void TraceEventWriter::Finish() { m_out.Write("\n]}\n"); }

}  // namespace LogView
