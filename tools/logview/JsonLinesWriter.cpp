#include "tools/logview/JsonLinesWriter.h"

#include "tools/logview/JsonText.h"

namespace LogView {

namespace {

class ObjectWriter {
public:
    explicit ObjectWriter(std::string& out) : m_out(out) { m_out += '{'; }
    void Key(const char* key) {
        if (!m_first) m_out += ',';
        m_first = false;
        AppendJsonString(m_out, key);
        m_out += ':';
    }
    void Text(const char* key, const std::wstring& value) {
        Key(key);
        AppendJsonString(m_out, value);
    }
    void Number(const char* key, long long value) {
        Key(key);
        AppendJsonNumber(m_out, value);
    }
    void Close() { m_out += '}'; }

private:
    std::string& m_out;
    bool m_first = true;
};

}  // namespace

std::string JsonLineOf(const LogRecord& record) {
    std::string out;
    ObjectWriter object(out);
    if (!record.date.empty()) object.Text("date", record.date);
    if (!record.time.empty()) object.Text("time", record.time);
    if (record.hasCounter) object.Number("counter", static_cast<long long>(record.counter));
    if (record.hasElapsed) object.Number("elapsed_ms", static_cast<long long>(record.elapsedMs));
    if (record.hasPid) object.Number("pid", record.pid);
    if (record.hasTid) object.Number("tid", record.tid);
    if (record.hasSourceLine) object.Number("src_line", record.sourceLine);
    if (record.mark != MarkKind::None) {
        object.Key("kind");
        AppendJsonString(out, MarkName(record.mark));
    } else if (record.hasMarkers) {
        object.Text("kind", record.marker);
    }
    if (record.hasMarkers) object.Number("depth", record.depth);
    object.Text("text", record.text);
    if (record.hasDuration) object.Number("dur_us", static_cast<long long>(record.durationUs));
    object.Close();
    out += '\n';
    return out;
}

}  // namespace LogView
