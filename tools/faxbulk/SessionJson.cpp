#include "tools/faxbulk/SessionJson.h"

#include <cstdio>
#include <memory>

#include "tools/common/TextConversion.h"
#include "tools/logview/JsonText.h"

namespace FaxBulk {

namespace {

const char* OutcomeName(Fax::SessionOutcome outcome) {
    switch (outcome) {
        case Fax::SessionOutcome::Confirmed: return "confirmed";
        case Fax::SessionOutcome::NoAnswer: return "no-answer";
        case Fax::SessionOutcome::Refused: return "refused";
        case Fax::SessionOutcome::Failed: return "failed";
        case Fax::SessionOutcome::PagesRefused: return "pages-refused";
        case Fax::SessionOutcome::PageLimit: return "page-limit";
        case Fax::SessionOutcome::PageFile: return "page-file";
        case Fax::SessionOutcome::ChannelOpen: return "channel-open";
        case Fax::SessionOutcome::CaptureFile: return "capture-file";
        case Fax::SessionOutcome::Interrupted: return "interrupted";
    }
    return "failed";
}

// The members of one object, written in order.
class JsonObject {
public:
    void Text(const char* name, const std::string& value) {
        Name(name);
        LogView::AppendJsonString(m_text, Tools::Utf8ToWide(value));
    }
    void Number(const char* name, long long value) {
        Name(name);
        LogView::AppendJsonNumber(m_text, value);
    }
    void Seconds(const char* name, double value) {
        Name(name);
        char text[32];
        snprintf(text, sizeof text, "%.3f", value);
        m_text += text;
    }
    void Flag(const char* name, bool value) {
        Name(name);
        m_text += value ? "true" : "false";
    }
    std::string Close() { return m_text + "}"; }

private:
    void Name(const char* name) {
        m_text += m_text.size() > 1 ? "," : "";
        LogView::AppendJsonString(m_text, name);
        m_text += ":";
    }
    std::string m_text = "{";
};

struct FileCloser {
    void operator()(FILE* file) const { fclose(file); }
};

}  // namespace

std::string SessionJson(const Fax::SessionReport& report, const SessionJsonFields& fields) {
    JsonObject object;
    object.Text("command", fields.command);
    if (fields.call != 0) object.Number("call", fields.call);
    object.Text("outcome", OutcomeName(report.outcome));
    object.Number("exitCode", fields.exitCode);
    object.Text("reason", report.outcome == Fax::SessionOutcome::Confirmed ? std::string() : report.reason);
    object.Number("pagesConfirmed", report.pagesConfirmed);
    object.Number("pagesTotal", report.pagesTotal);
    object.Number("bitsPerSecond", report.bitsPerSecond);
    const bool negotiated = report.bitsPerSecond != 0;
    object.Text("resolution", negotiated ? (report.fine ? "fine" : "standard") : "");
    object.Text("coding", negotiated ? Fax::CodingName(report.coding) : "");
    object.Flag("ecm", negotiated && report.ecm);
    object.Seconds("seconds", report.seconds);
    if (report.waitSeconds >= 0) object.Seconds("waitSeconds", report.waitSeconds);
    object.Text("remoteId", report.remoteId);
    if (!fields.file.empty()) object.Text("file", fields.file);
    if (fields.dials != 0) object.Number("dials", fields.dials);
    return object.Close();
}

bool SessionJsonOutput::Write(const std::string& object, std::string& error) {
    const std::string line = object + "\n";
    if (ToStandardOutput()) {
        fwrite(line.data(), 1, line.size(), stdout);
        fflush(stdout);
        return true;
    }
    std::unique_ptr<FILE, FileCloser> file(_wfopen(Tools::Utf8ToWide(m_target).c_str(), m_started ? L"ab" : L"wb"));
    m_started = true;
    if (!file || fwrite(line.data(), 1, line.size(), file.get()) != line.size() || fflush(file.get()) != 0) {
        error = "cannot write the JSON result to " + m_target;
        return false;
    }
    return true;
}

}  // namespace FaxBulk
