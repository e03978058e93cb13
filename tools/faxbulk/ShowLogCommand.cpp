#include "tools/faxbulk/ShowLogCommand.h"

#include <windows.h>

#include <cstdio>
#include <memory>

#include "tools/capview/CaptureFileDecoding.h"
#include "tools/capview/SessionTimelineRows.h"
#include "tools/common/DiskFile.h"
#include "tools/common/TextConversion.h"
#include "tools/faxbulk/ExitCodes.h"
#include "tools/logview/HtmlTimelineWriter.h"
#include "tools/logview/JsonLinesWriter.h"
#include "tools/logview/LogLineParser.h"
#include "tools/logview/LogLineReader.h"
#include "tools/logview/TimeBase.h"
#include "tools/logview/TimelineBuilder.h"
#include "tools/logview/TraceEventWriter.h"
#include "tools/logview/Utf16TextReader.h"

namespace FaxBulk {

namespace {

using namespace LogView;

struct ShowLogRequest {
    std::wstring log, html, traceJson, capture;
    bool json = false, follow = false;
};

int UsageError(const char* message) {
    fprintf(stderr, "faxbulk show-log: %s\n", message);
    return kExitUsage;
}

int FileError(const std::string& message) {
    fprintf(stderr, "faxbulk show-log: %s\n", message.c_str());
    return kExitFile;
}

bool ParseRequest(const std::vector<std::wstring>& args, ShowLogRequest& request, const char*& problem) {
    for (size_t i = 0; i < args.size(); ++i) {
        const std::wstring& arg = args[i];
        std::wstring* target = arg == L"--html"         ? &request.html
                               : arg == L"--trace-json" ? &request.traceJson
                               : arg == L"--capture"    ? &request.capture
                                                        : nullptr;
        if (target) {
            if (i + 1 >= args.size()) return (problem = "--html, --trace-json and --capture need a file name"), false;
            *target = args[++i];
        } else if (arg == L"--json") {
            request.json = true;
        } else if (arg == L"--follow") {
            request.follow = true;
        } else if (!arg.empty() && arg[0] == L'-' && arg != L"-") {
            return (problem = "unknown option (see faxbulk --help)"), false;
        } else if (request.log.empty()) {
            request.log = arg;
        } else {
            return (problem = "name one log file"), false;
        }
    }
    if (request.log.empty()) return (problem = "name one log file"), false;
    if (request.follow && (!request.json || !request.html.empty() || !request.traceJson.empty())) {
        return (problem = "--follow goes with --json alone"), false;
    }
    if (!request.capture.empty() && request.html.empty()) return (problem = "--capture goes with --html"), false;
    return true;
}

// Sends each event to every writer that was asked for.
class FanOut : public TimelineSink {
public:
    void Add(TimelineSink* sink) { m_sinks.push_back(sink); }
    bool Empty() const { return m_sinks.empty(); }
    void OnEvent(const TimelineEvent& event) override {
        for (TimelineSink* sink : m_sinks) sink->OnEvent(event);
    }

private:
    std::vector<TimelineSink*> m_sinks;
};

// The log as UTF-8 text, unchanged otherwise (line ends stay CR LF).
int PrintAsUtf8(Utf16TextReader& reader) {
    std::wstring piece;
    bool first = true;
    while (reader.Read(piece)) {
        if (first && !piece.empty() && piece[0] == 0xFEFF) piece.erase(0, 1);
        first = false;
        std::string utf8 = Tools::WideToUtf8(piece);
        fwrite(utf8.data(), 1, utf8.size(), stdout);
    }
    fflush(stdout);
    return kExitOk;
}

struct Outputs {
    std::unique_ptr<OutputStream> html, trace, json;
    std::unique_ptr<HtmlTimelineWriter> htmlWriter;
    std::unique_ptr<TraceEventWriter> traceWriter;
    FanOut timeline;
};

std::string OpenOutputs(const ShowLogRequest& request, Outputs& outputs) {
    if (!request.html.empty()) {
        outputs.html = std::make_unique<OutputStream>(OutputStream::ToFile(request.html));
        if (!outputs.html->Failure().empty()) return outputs.html->Failure();
        outputs.htmlWriter = std::make_unique<HtmlTimelineWriter>(*outputs.html, request.log);
        outputs.timeline.Add(outputs.htmlWriter.get());
    }
    if (!request.traceJson.empty()) {
        outputs.trace = std::make_unique<OutputStream>(OutputStream::ToFile(request.traceJson));
        if (!outputs.trace->Failure().empty()) return outputs.trace->Failure();
        outputs.traceWriter = std::make_unique<TraceEventWriter>(*outputs.trace);
        outputs.timeline.Add(outputs.traceWriter.get());
    }
    if (request.json) outputs.json = std::make_unique<OutputStream>(OutputStream::ToStandardOutput());
    return std::string();
}

// The modem lane of a capture beside the call lanes: both clocks are the performance
// counter, which the log has only in its counter column.
std::string AddCaptureLane(const std::wstring& capture, HANDLE captureFile, Outputs& outputs, const TimeBase& time) {
    if (time.Source() != TimeSource::Counter) {
        return "the log has no counter column, so the capture's times cannot be placed beside its lines "
               "(log with the option counter)";
    }
    CapView::SessionTimelineRows rows(*outputs.htmlWriter,
                                      [&time](uint64_t microseconds) { return time.FromCounterClock(microseconds); });
    std::string problem = CapView::DecodeCaptureFile(captureFile, {&rows});
    return problem.empty() ? problem : Tools::WideToUtf8(capture) + ": " + problem;
}

std::string FinishOutputs(Outputs& outputs, const TimeBase& time) {
    if (outputs.htmlWriter) outputs.htmlWriter->Finish(TimeBase::SourceName(time.Source()));
    if (outputs.traceWriter) outputs.traceWriter->Finish();
    for (OutputStream* out : {outputs.html.get(), outputs.trace.get(), outputs.json.get()}) {
        if (out && !out->Flush()) return out->Failure();
    }
    return std::string();
}

// What the conversion wrote, on stdout, or on stderr when stdout carries the JSON lines.
void ReportWritten(const ShowLogRequest& request, uint64_t lines) {
    FILE* out = request.json ? stderr : stdout;
    const std::string read = std::to_string(lines) + " log lines";
    if (!request.html.empty())
        fprintf(out, "show-log: the timeline page of %s%s written to %s\n", read.c_str(),
                request.capture.empty() ? "" : " and the capture", Tools::WideToUtf8(request.html).c_str());
    if (!request.traceJson.empty())
        fprintf(out, "show-log: the trace of %s written to %s\n", read.c_str(),
                Tools::WideToUtf8(request.traceJson).c_str());
    fflush(out);
}

int Convert(const ShowLogRequest& request, Utf16TextReader& text, HANDLE captureFile, uint64_t& linesRead) {
    Outputs outputs;
    std::string failure = OpenOutputs(request, outputs);
    if (!failure.empty()) return FileError(failure);
    LogLineReader lines(text);
    TimeBase time;
    TimelineBuilder builder(outputs.timeline);
    std::wstring line;
    uint64_t number = 1;
    for (; lines.Next(line); ++number) {
        LogRecord record = ParseLogLine(line, number);
        if (outputs.json) {
            outputs.json->Write(JsonLineOf(record));
            if (request.follow && !outputs.json->Flush()) return FileError(outputs.json->Failure());
        }
        if (!outputs.timeline.Empty()) builder.Add(record, time.TimeOf(record));
    }
    builder.Finish();
    std::string captureProblem =
        request.capture.empty() ? std::string() : AddCaptureLane(request.capture, captureFile, outputs, time);
    failure = FinishOutputs(outputs, time);
    if (!failure.empty()) return FileError(failure);
    if (!captureProblem.empty()) return FileError(captureProblem);
    linesRead = number - 1;
    return kExitOk;
}

}  // namespace

int RunShowLog(const std::vector<std::wstring>& args) {
    ShowLogRequest request;
    const char* problem = nullptr;
    if (!ParseRequest(args, request, problem)) return UsageError(problem);
    Tools::DiskFileOpen opened = Tools::OpenDiskFileForReading(request.log);
    if (!opened.file) return FileError(opened.failure);
    Tools::DiskFileOpen capture;
    if (!request.capture.empty()) {
        capture = Tools::OpenDiskFileForReading(request.capture);
        if (!capture.file) return FileError(capture.failure);
    }
    Utf16TextReader text(request.log, std::move(opened.file), request.follow);
    bool converting = request.json || !request.html.empty() || !request.traceJson.empty();
    uint64_t linesRead = 0;
    int result = converting ? Convert(request, text, capture.file.get(), linesRead) : PrintAsUtf8(text);
    if (!text.Failure().empty()) return FileError(Tools::WideToUtf8(request.log) + ": " + text.Failure());
    if (converting && result == kExitOk) ReportWritten(request, linesRead);
    if (text.EndedInHalfCharacter()) {
        fprintf(stderr, "faxbulk show-log: the file ends in half a character (an odd byte count)\n");
    }
    return result;
}

}  // namespace FaxBulk
