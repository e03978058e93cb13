#include "tools/logview/HtmlTimelineWriter.h"

#include <cstdio>

#include "tools/logview/JsonText.h"

namespace LogView {

namespace {

const char* TypeName(EventType type) {
    switch (type) {
        case EventType::Call: return "call";
        case EventType::UnpairedEntry: return "unpaired-entry";
        case EventType::UnpairedExit: return "unpaired-exit";
        case EventType::Mark: break;
    }
    return "mark";
}

// Lanes sort by this key: the log file's own marks first, then processes and threads.
std::string LaneKey(const Lane& lane) {
    if (!lane.hasPid && !lane.hasTid) return "a";
    char key[32];
    snprintf(key, sizeof key, "p%010u t%010u", lane.pid, lane.tid);
    return key;
}

std::string LaneLabel(const Lane& lane) {
    if (!lane.hasPid && !lane.hasTid) return "log file";
    char label[64];
    if (lane.hasPid && lane.hasTid) {
        snprintf(label, sizeof label, "[%u] tid 0x%04X", lane.pid, lane.tid);
    } else if (lane.hasPid) {
        snprintf(label, sizeof label, "[%u]", lane.pid);
    } else {
        snprintf(label, sizeof label, "tid 0x%04X", lane.tid);
    }
    return label;
}

void AppendKey(std::string& row, const char* key) {
    row += ",\"";
    row += key;
    row += "\":";
}

}  // namespace

HtmlTimelineWriter::HtmlTimelineWriter(OutputStream& out, const std::wstring& title) : m_out(out) {
    std::string head = TimelinePageHead();
    std::string titleJson;
    AppendJsonString(titleJson, title, JsonFor::Page);
    m_out.Write(head);
    m_out.Write("<script type=\"application/json\" id=\"title\">" + titleJson + "</script>\n");
    m_out.Write("<script type=\"application/json\" id=\"calls\">[\n");
}

void HtmlTimelineWriter::BeginRow(std::string& row) {
    if (!m_first) row += ",\n";
    m_first = false;
}

void HtmlTimelineWriter::OnEvent(const TimelineEvent& event) {
    std::string row;
    BeginRow(row);
    row += "{\"type\":";
    AppendJsonString(row, TypeName(event.type), JsonFor::Page);
    AppendKey(row, "lane");
    AppendJsonString(row, LaneLabel(event.lane).c_str(), JsonFor::Page);
    AppendKey(row, "lk");
    AppendJsonString(row, LaneKey(event.lane).c_str(), JsonFor::Page);
    AppendKey(row, "name");
    AppendJsonString(row, event.name, JsonFor::Page);
    if (event.type == EventType::Mark) {
        AppendKey(row, "kind");
        AppendJsonString(row, event.markKind, JsonFor::Page);
    }
    AppendKey(row, "start");
    AppendJsonNumber(row, event.startUs);
    AppendKey(row, "dur");
    AppendJsonNumber(row, event.durationUs);
    AppendKey(row, "depth");
    AppendJsonNumber(row, event.nesting);
    AppendKey(row, "line");
    AppendJsonNumber(row, static_cast<long long>(event.firstLine));
    AppendKey(row, "exit_line");
    AppendJsonNumber(row, static_cast<long long>(event.lastLine));
    if (!event.firstOriginal.empty()) {
        AppendKey(row, "entry");
        AppendJsonString(row, event.firstOriginal, JsonFor::Page);
    }
    if (!event.lastOriginal.empty()) {
        AppendKey(row, "exit");
        AppendJsonString(row, event.lastOriginal, JsonFor::Page);
    }
    row += '}';
    m_out.Write(row);
}

void HtmlTimelineWriter::AddForeignRow(const char* type, const char* lane, unsigned depth, int64_t startUs,
                                       int64_t durationUs, const std::wstring& name, const std::wstring& detail) {
    std::string row;
    BeginRow(row);
    row += "{\"type\":";
    AppendJsonString(row, type, JsonFor::Page);
    AppendKey(row, "lane");
    AppendJsonString(row, lane, JsonFor::Page);
    AppendKey(row, "lk");
    AppendJsonString(row, (std::string("z ") + lane).c_str(), JsonFor::Page);
    AppendKey(row, "name");
    AppendJsonString(row, name, JsonFor::Page);
    AppendKey(row, "start");
    AppendJsonNumber(row, startUs);
    AppendKey(row, "dur");
    AppendJsonNumber(row, durationUs);
    AppendKey(row, "depth");
    AppendJsonNumber(row, depth);
    AppendKey(row, "entry");
    AppendJsonString(row, detail, JsonFor::Page);
    row += '}';
    m_out.Write(row);
}

void HtmlTimelineWriter::Finish(const char* timeSource) {
    std::string source;
    AppendJsonString(source, timeSource, JsonFor::Page);
    m_out.Write("\n]</script>\n<script type=\"application/json\" id=\"time-source\">" + source + "</script>\n");
    m_out.Write(TimelinePageTail());
}

}  // namespace LogView
