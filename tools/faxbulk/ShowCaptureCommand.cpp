#include "tools/faxbulk/ShowCaptureCommand.h"

#include <cstdio>
#include <memory>

#include "tools/capview/CaptureFileDecoding.h"
#include "tools/capview/SessionText.h"
#include "tools/capview/SessionTimelineRows.h"
#include "tools/common/DiskFile.h"
#include "tools/common/TextConversion.h"
#include "tools/faxbulk/ExitCodes.h"
#include "tools/logview/HtmlTimelineWriter.h"
#include "tools/logview/OutputStream.h"

namespace FaxBulk {

namespace {

int Fail(int code, const std::string& message) {
    fprintf(stderr, "faxbulk show-capture: %s\n", message.c_str());
    return code;
}

}  // namespace

int RunShowCapture(const std::vector<std::wstring>& args) {
    std::wstring capture, html;
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] == L"--html" && i + 1 < args.size()) {
            html = args[++i];
        } else if (!args[i].empty() && args[i][0] == L'-') {
            return Fail(kExitUsage, "unknown option or --html without a file name (see faxbulk --help)");
        } else if (capture.empty()) {
            capture = args[i];
        } else {
            return Fail(kExitUsage, "name one capture file");
        }
    }
    if (capture.empty()) return Fail(kExitUsage, "name one capture file");
    Tools::DiskFileOpen opened = Tools::OpenDiskFileForReading(capture);
    if (!opened.file) return Fail(kExitFile, opened.failure);
    LogView::OutputStream text = LogView::OutputStream::ToStandardOutput();
    CapView::SessionText lines(text);
    std::vector<CapView::SessionSink*> sinks{&lines};
    std::unique_ptr<LogView::OutputStream> pageFile;
    std::unique_ptr<LogView::HtmlTimelineWriter> page;
    std::unique_ptr<CapView::SessionTimelineRows> rows;
    if (!html.empty()) {
        pageFile = std::make_unique<LogView::OutputStream>(LogView::OutputStream::ToFile(html));
        if (!pageFile->Failure().empty()) return Fail(kExitFile, pageFile->Failure());
        page = std::make_unique<LogView::HtmlTimelineWriter>(*pageFile, capture);
        rows = std::make_unique<CapView::SessionTimelineRows>(
            *page, [](uint64_t microseconds) { return static_cast<int64_t>(microseconds); });
        sinks.push_back(rows.get());
    }
    std::string problem = CapView::DecodeCaptureFile(opened.file.get(), sinks);
    if (page) page->Finish("capture");
    for (LogView::OutputStream* out : {&text, pageFile.get()}) {
        if (out && !out->Flush()) return Fail(kExitFile, out->Failure());
    }
    if (!problem.empty()) return Fail(kExitFile, Tools::WideToUtf8(capture) + ": " + problem);
    return kExitOk;
}

}  // namespace FaxBulk
