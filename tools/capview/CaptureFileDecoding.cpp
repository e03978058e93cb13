#include "tools/capview/CaptureFileDecoding.h"

#include "fax/capture/CaptureReader.h"
#include "tools/capview/SessionDecoder.h"
#include "tools/common/DiskFile.h"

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

CaptureDecoding DecodeCaptureFile(const std::wstring& path, const std::vector<SessionSink*>& sinks) {
    CaptureDecoding result;
    Tools::DiskFileOpen opened = Tools::OpenDiskFileForReading(path);
    if (!opened.file) {
        result.problem = opened.failure;
        return result;
    }
    result.opened = true;
    FanOut all(sinks);
    SessionDecoder decoder(all);
    Fax::Capture::CaptureReader reader(opened.file.get());
    Fax::Capture::CaptureRecord record;
    while (reader.Next(record)) decoder.Add(record);
    decoder.Finish();
    result.problem = reader.Problem();
    return result;
}

}  // namespace CapView
