#include "fax/session/SessionTypes.h"

#include <cstdio>

namespace Fax {

std::string SummaryLine(const char* what, const SessionReport& report) {
    char seconds[32];
    snprintf(seconds, sizeof seconds, "%.1f s", report.seconds);
    std::string line = std::string(what) + ": " + std::to_string(report.pagesConfirmed) + " of " +
                       std::to_string(report.pagesTotal) + " pages confirmed, ";
    line += report.bitsPerSecond != 0 ? std::to_string(report.bitsPerSecond) + " bit/s" : std::string("no rate");
    line += report.fine ? ", fine, " : ", standard, ";
    if (report.ecm) line += "ECM, ";
    line += seconds;
    line += ", remote \"" + report.remoteId + "\"";
    if (report.outcome != SessionOutcome::Confirmed) line += ": " + report.reason;
    return line;
}

}  // namespace Fax
