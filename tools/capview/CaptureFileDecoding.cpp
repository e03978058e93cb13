#include "tools/capview/CaptureFileDecoding.h"

#include "fax/capture/CaptureFileBytes.h"
#include "fax/capture/CaptureReader.h"
#include "tools/capview/SessionDecoder.h"
#include "tools/capview/T38CaptureDecoder.h"

namespace CapView {

namespace {

class FanOut : public SessionSink {
public:
    explicit FanOut(const std::vector<SessionSink*>& sinks) : m_sinks(sinks) {}
    void OnSessionEvent(const SessionEvent& event) override {
        for (SessionSink* sink : m_sinks) sink->OnSessionEvent(event);
    }

private:
    const std::vector<SessionSink*>& m_sinks;
};

constexpr size_t kMaxT38CaptureBytes = 64u << 20;  // hours of a busy line

// A T.38 line's capture, read whole (bounded), then decoded.
std::string DecodeT38CaptureFile(Fax::Capture::CaptureFileBytes& bytes, std::vector<uint8_t>& content,
                                 SessionSink& sink) {
    uint8_t chunk[65536];
    std::string failure;
    for (;;) {
        size_t got = 0;
        if (!bytes.ReadSome(chunk, sizeof chunk, got, failure)) return failure;
        if (got == 0) break;
        if (content.size() + got > kMaxT38CaptureBytes) return "a T.38 capture larger than 64 MiB";
        content.insert(content.end(), chunk, chunk + got);
    }
    return DecodeT38Capture(content, sink);
}

}  // namespace

std::string DecodeCaptureFile(HANDLE file, const std::vector<SessionSink*>& sinks) {
    FanOut all(sinks);
    {
        Fax::Capture::CaptureFileBytes bytes(file);
        std::vector<uint8_t> start(16);
        size_t got = 0;
        std::string failure;
        if (bytes.ReadSome(start.data(), start.size(), got, failure) && IsT38CaptureStart(start.data(), got)) {
            start.resize(got);
            return DecodeT38CaptureFile(bytes, start, all);
        }
        SetFilePointer(file, 0, nullptr, FILE_BEGIN);
    }
    SessionDecoder decoder(all);
    Fax::Capture::CaptureFileBytes bytes(file);
    Fax::Capture::CaptureReader reader(bytes);
    Fax::Capture::CaptureRecord record;
    while (reader.Next(record)) decoder.Add(record);
    decoder.Finish();
    return reader.Problem();
}

}  // namespace CapView
