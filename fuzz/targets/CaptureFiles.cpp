// Captures of fax sessions brought in from the field, as show-capture reads them: records,
// the Class 1 exchange decoded, as text and as the modem lane of a timeline page. Oracles:
// the same records and the same problem however the file is cut into reads; the page's
// data blocks are valid JSON that nothing ends early.
#include <cstring>
#include <string>
#include <vector>

#include "fax/capture/CaptureReader.h"
#include "fuzz/targets/FuzzCheck.h"
#include "fuzz/targets/PageCheck.h"
#include "tools/capview/SessionDecoder.h"
#include "tools/capview/SessionText.h"
#include "tools/capview/SessionTimelineRows.h"
#include "tools/capview/T38CaptureDecoder.h"
#include "tools/logview/HtmlTimelineWriter.h"

using namespace Fax::Capture;

namespace {

// The input in the given pieces, one a read.
class PiecesOfBytes : public CaptureBytes {
public:
    PiecesOfBytes(const uint8_t* data, std::vector<size_t> pieces) : m_data(data), m_pieces(std::move(pieces)) {}
    bool ReadSome(void* into, size_t size, size_t& got, std::string&) override {
        got = 0;
        if (m_next == m_pieces.size()) return true;
        got = std::min(size, m_pieces[m_next] - m_inPiece);
        std::memcpy(into, m_data + m_at, got);
        m_at += got;
        m_inPiece += got;
        if (m_inPiece == m_pieces[m_next]) {
            ++m_next;
            m_inPiece = 0;
        }
        return true;
    }

private:
    const uint8_t* m_data;
    std::vector<size_t> m_pieces;
    size_t m_next = 0, m_at = 0, m_inPiece = 0;
};

struct Read {
    std::vector<CaptureRecord> records;
    std::string problem;
};

Read ReadAll(CaptureBytes& bytes) {
    Read read;
    CaptureReader reader(bytes);
    for (CaptureRecord record; reader.Next(record);) read.records.push_back(record);
    read.problem = reader.Problem();
    FUZZ_CHECK(reader.RecordsRead() == read.records.size(), "every record is counted");
    return read;
}

bool Same(const Read& a, const Read& b) {
    if (a.problem != b.problem || a.records.size() != b.records.size()) return false;
    for (size_t i = 0; i < a.records.size(); ++i) {
        const CaptureRecord &x = a.records[i], &y = b.records[i];
        if (x.timeUs != y.timeUs || x.direction != y.direction || x.bytes != y.bytes) return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    PiecesOfBytes whole(data, {size});
    const Read read = ReadAll(whole);
    PiecesOfBytes cut(data, FuzzSupport::Cuts(size, FuzzSupport::SeedOf(data, size)));
    FUZZ_CHECK(Same(ReadAll(cut), read), "the same records however the capture is cut into reads");
    std::string text, page;
    {
        LogView::OutputStream textOut = LogView::OutputStream::ToMemory(text);
        LogView::OutputStream pageOut = LogView::OutputStream::ToMemory(page);
        LogView::HtmlTimelineWriter html(pageOut, L"capture </script>");
        CapView::SessionText lines(textOut);
        CapView::SessionTimelineRows rows(html, [](uint64_t us) { return static_cast<int64_t>(us); });
        struct Both : CapView::SessionSink {
            CapView::SessionSink* sinks[2];
            void OnSessionEvent(const CapView::SessionEvent& event) override {
                for (CapView::SessionSink* sink : sinks) sink->OnSessionEvent(event);
            }
        } both;
        both.sinks[0] = &lines;
        both.sinks[1] = &rows;
        CapView::SessionDecoder decoder(both);
        for (const CaptureRecord& record : read.records) decoder.Add(record);
        decoder.Finish();
        // The same bytes as a T.38 line's capture: its events, or its refusal.
        CapView::DecodeT38Capture(std::vector<uint8_t>(data, data + size), both);
        html.Finish("capture");
    }
    FuzzSupport::CheckDataBlocks(page);
    return 0;
}
