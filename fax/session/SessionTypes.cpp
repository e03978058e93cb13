#include "fax/session/SessionTypes.h"

#include <cstdio>

#include "fax/t30/FrameControl.h"

namespace Fax {

namespace {

// "page 1 refused twice (RTN), page 3 kept, retrain asked (RTP)": one entry per page and response.
std::string PageEvents(const std::vector<PageEvent>& events) {
    std::string text;
    for (size_t i = 0; i < events.size(); ++i) {
        bool seen = false;
        unsigned times = 0;
        for (size_t j = 0; j < events.size(); ++j) {
            const bool same = events[j].page == events[i].page && events[j].response == events[i].response;
            if (same && j < i) seen = true;
            if (same) ++times;
        }
        if (seen) continue;
        if (!text.empty()) text += ", ";
        text += "page " + std::to_string(events[i].page);
        if (events[i].response == T30::kRtp) {
            text += " kept, retrain asked (RTP)";
        } else if (events[i].response == T30::kEor) {
            text += " not confirmed (EOR)";
        } else {
            text += " refused";
            if (times > 1) text += times == 2 ? " twice" : " " + std::to_string(times) + " times";
            text += " (" + std::string(T30::FcfName(events[i].response)) + ")";
        }
    }
    return text;
}

std::string Seconds(double seconds) {
    char text[32];
    snprintf(text, sizeof text, "%.1f s", seconds);
    return text;
}

}  // namespace

std::string SummaryLine(const char* what, const SessionReport& report) {
    std::string line = std::string(what) + ": " + std::to_string(report.pagesConfirmed) + " of " +
                       std::to_string(report.pagesTotal) + " pages confirmed";
    if (!report.pageEvents.empty()) line += " (" + PageEvents(report.pageEvents) + ")";
    line += ", ";
    if (report.bitsPerSecond != 0) {
        line += std::to_string(report.bitsPerSecond) + " bit/s" + (report.fine ? ", fine, " : ", standard, ") +
                CodingName(report.coding) + ", ";
        if (report.ecm) line += "ECM, ";
    } else {
        line += "nothing negotiated, ";
    }
    if (report.waitSeconds >= 0) {
        line += "waited " + Seconds(report.waitSeconds) + " for the call, call " +
                Seconds(report.seconds - report.waitSeconds);
    } else {
        line += Seconds(report.seconds);
    }
    line += ", remote \"" + report.remoteId + "\"";
    if (report.outcome != SessionOutcome::Confirmed) line += ": " + report.reason;
    return line;
}

}  // namespace Fax
