// Log files brought in from the field, as show-log reads them: UTF-16LE text in pieces, lines,
// their columns, one time axis, the timeline, and the JSON lines, trace JSON and HTML page
// written from it. Oracles: the same lines however the bytes are cut into reads; every JSON
// line, the trace and each data block of the page is valid JSON; nothing in a data block
// can close it (or open a comment) before the page's own end tag; each call's time is on
// the axis (no overflow: the sanitizer would stop on one).
#include <string>
#include <vector>

#include "fuzz/targets/FuzzCheck.h"
#include "fuzz/targets/JsonCheck.h"
#include "fuzz/targets/PageCheck.h"
#include "tools/logview/HtmlTimelineWriter.h"
#include "tools/logview/JsonLinesWriter.h"
#include "tools/logview/LogLineParser.h"
#include "tools/logview/LogLineReader.h"
#include "tools/logview/TimeBase.h"
#include "tools/logview/TimelineBuilder.h"
#include "tools/logview/TraceEventWriter.h"
#include "tools/logview/Utf16Decoder.h"

using namespace LogView;

namespace {

// The decoder fed in the given pieces, as Utf16TextReader feeds it what each read gives.
class PiecesOfBytes : public TextPieces {
public:
    PiecesOfBytes(const uint8_t* data, std::vector<size_t> pieces) : m_data(data), m_pieces(std::move(pieces)) {}
    bool Read(std::wstring& text) override {
        for (;;) {
            const bool final = m_next == m_pieces.size();
            if (!m_failed && m_text.Checked() && m_text.Take(text, final)) return true;
            if (final || m_failed) return false;
            m_text.Add(reinterpret_cast<const char*>(m_data + m_at), m_pieces[m_next]);
            m_at += m_pieces[m_next++];
            std::string failure;
            if (!m_text.Checked() && (m_text.Waiting() >= m_text.BytesWanted() || m_next == m_pieces.size()) &&
                !m_text.Check(failure)) {
                m_failed = true;
            }
        }
    }

private:
    const uint8_t* m_data;
    std::vector<size_t> m_pieces;
    size_t m_next = 0, m_at = 0;
    Utf16Decoder m_text;
    bool m_failed = false;
};

std::vector<std::wstring> Lines(TextPieces& pieces) {
    LogLineReader reader(pieces);
    std::vector<std::wstring> lines;
    for (std::wstring line; reader.Next(line);) lines.push_back(line);
    return lines;
}

class BothWriters : public TimelineSink {
public:
    BothWriters(HtmlTimelineWriter& html, TraceEventWriter& trace) : m_html(html), m_trace(trace) {}
    void OnEvent(const TimelineEvent& event) override {
        m_html.OnEvent(event);
        m_trace.OnEvent(event);
    }

private:
    HtmlTimelineWriter& m_html;
    TraceEventWriter& m_trace;
};

void Convert(const std::vector<std::wstring>& lines) {
    std::string page, trace;
    {
        OutputStream pageOut = OutputStream::ToMemory(page), traceOut = OutputStream::ToMemory(trace);
        HtmlTimelineWriter html(pageOut, L"fuzz </script> <!-- log");
        TraceEventWriter traceWriter(traceOut);
        BothWriters both(html, traceWriter);
        TimelineBuilder builder(both);
        TimeBase time;
        uint64_t number = 0;
        for (const std::wstring& line : lines) {
            const LogRecord record = ParseLogLine(line, ++number);
            const std::string json = JsonLineOf(record);
            FUZZ_CHECK(!json.empty() && json.back() == '\n' && json.find('\n') == json.size() - 1,
                       "a JSON line is one line");
            FUZZ_CHECK(FuzzSupport::JsonCheck::IsValid(json), "a JSON line is valid JSON");
            builder.Add(record, time.TimeOf(record));
        }
        builder.Finish();
        html.Finish(TimeBase::SourceName(time.Source()));
        traceWriter.Finish();
    }
    FUZZ_CHECK(FuzzSupport::JsonCheck::IsValid(trace), "the trace is valid JSON");
    FuzzSupport::CheckDataBlocks(page);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    PiecesOfBytes whole(data, {size});
    const std::vector<std::wstring> lines = Lines(whole);
    PiecesOfBytes cut(data, FuzzSupport::Cuts(size, FuzzSupport::SeedOf(data, size)));
    FUZZ_CHECK(Lines(cut) == lines, "the same lines however the log is cut into reads");
    Convert(lines);
    return 0;
}
