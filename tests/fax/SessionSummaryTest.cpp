// The summary line a session ends with: what was negotiated (or that nothing was), the coding,
// and a receiver's wait for the call told apart from the call.
#include <gtest/gtest.h>

#include <string>

#include "fax/session/SessionTypes.h"

namespace {

using Fax::PageCoding;
using Fax::SessionOutcome;
using Fax::SessionReport;

SessionReport Negotiated(PageCoding coding, bool ecm) {
    SessionReport report;
    report.outcome = SessionOutcome::Confirmed;
    report.pagesConfirmed = report.pagesTotal = 2;
    report.bitsPerSecond = 14400;
    report.fine = true;
    report.coding = coding;
    report.ecm = ecm;
    report.seconds = 31.24;
    report.remoteId = "+1 555 0142";
    return report;
}

TEST(SessionSummary, NamesTheCodingAndEcm) {
    struct Case {
        PageCoding coding;
        bool ecm;
        const char* text;
    };
    const Case cases[] = {
        {PageCoding::Mh, false,
         "fax send: 2 of 2 pages confirmed, 14400 bit/s, fine, MH, 31.2 s, remote \"+1 555 0142\""},
        {PageCoding::Mr, false,
         "fax send: 2 of 2 pages confirmed, 14400 bit/s, fine, MR, 31.2 s, remote \"+1 555 0142\""},
        {PageCoding::Mmr, true,
         "fax send: 2 of 2 pages confirmed, 14400 bit/s, fine, MMR, ECM, 31.2 s, remote \"+1 555 0142\""},
    };
    for (const Case& c : cases) EXPECT_EQ(c.text, Fax::SummaryLine("fax send", Negotiated(c.coding, c.ecm)));
}

TEST(SessionSummary, AReceiverTellsItsWaitFromItsCall) {
    SessionReport report = Negotiated(PageCoding::Mr, false);
    report.seconds = 72.4;
    report.waitSeconds = 11.4;
    EXPECT_EQ(
        "fax receive: 2 of 2 pages confirmed, 14400 bit/s, fine, MR, waited 11.4 s for the call, call 61.0 s, "
        "remote \"+1 555 0142\"",
        Fax::SummaryLine("fax receive", report));
}

TEST(SessionSummary, NothingNegotiatedIsSaidSo) {
    SessionReport report;
    report.outcome = SessionOutcome::NoAnswer;
    report.reason = "no call came";
    report.seconds = 600;
    const std::string line = Fax::SummaryLine("fax receive", report);
    EXPECT_EQ("fax receive: 0 of 0 pages confirmed, nothing negotiated, 600.0 s, remote \"\": no call came", line);
    EXPECT_EQ(std::string::npos, line.find("standard"));
    EXPECT_EQ(std::string::npos, line.find("rate"));
}

}  // namespace
