#include "tools/capview/CaptureFileDecoding.h"

#include "fax/capture/CaptureFileBytes.h"
#include "fax/capture/CaptureReader.h"
#include "tools/capview/SessionDecoder.h"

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

}  // namespace

std::string DecodeCaptureFile(HANDLE file, const std::vector<SessionSink*>& sinks) {
    FanOut all(sinks);
    SessionDecoder decoder(all);
    Fax::Capture::CaptureFileBytes bytes(file);
    Fax::Capture::CaptureReader reader(bytes);
    Fax::Capture::CaptureRecord record;
    while (reader.Next(record)) decoder.Add(record);
    decoder.Finish();
    return reader.Problem();
}

}  // namespace CapView
