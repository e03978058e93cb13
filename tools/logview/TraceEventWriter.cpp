#include "tools/logview/TraceEventWriter.h"

#include "tools/logview/JsonText.h"

namespace LogView {

namespace {

const char* InstantName(const TimelineEvent& event) {
    switch (event.type) {
    case EventType::UnpairedEntry: return "unpaired entry";
    case EventType::UnpairedExit: return "unpaired exit";
    case EventType::Mark:
    case EventType::Call: break;
    }
    return event.markKind;
}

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

void TraceEventWriter::Begin(std::string& line) {
    if (!m_first) line += ",\n";
    m_first = false;
}

void TraceEventWriter::OnEvent(const TimelineEvent& event) {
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

void TraceEventWriter::Finish() {
    m_out.Write("\n]}\n");
}

}  // namespace LogView
