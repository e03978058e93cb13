#include "fax/session/PageQuality.h"

#include "fax/t30/FrameControl.h"

namespace Fax {

namespace {

// The share of good lines in tenths of a per cent, rounded down: a page that failed a threshold
// never shows as reaching it, and a page with a bad line never shows as 100.0 % good.
std::string GoodShareText(unsigned good, unsigned lines) {
    const uint64_t tenths = static_cast<uint64_t>(good) * 1000 / lines;
    return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10) + " % good";
}

}  // namespace

PageJudgement JudgePage(bool decoded, const MhDecodeStats& stats, const PageQualityPolicy& policy) {
    PageJudgement judgement;
    if (!decoded || stats.lines == 0) {
        judgement.response = T30::kRtn;
        judgement.text = "no line decoded: refused (RTN)";
        return judgement;
    }
    const unsigned good = stats.lines > stats.badLines ? stats.lines - stats.badLines : 0;
    const bool enoughGood =
        static_cast<uint64_t>(good) * 100 >= static_cast<uint64_t>(policy.minGoodPercent) * stats.lines;
    const bool runsShort = stats.longestBadRun <= policy.maxBadRun;
    judgement.text = std::to_string(stats.lines) + " lines, " + std::to_string(stats.badLines) + " bad (" +
                     GoodShareText(good, stats.lines) + ", longest bad run " + std::to_string(stats.longestBadRun) +
                     "): ";
    if (!enoughGood || !runsShort) {
        judgement.response = T30::kRtn;
        judgement.text += std::string("refused (RTN: ") +
                          (!enoughGood ? "below " + std::to_string(policy.minGoodPercent) + " % good lines"
                                       : "a run longer than " + std::to_string(policy.maxBadRun) + " bad lines") +
                          ")";
    } else if (stats.badLines > 0) {
        judgement.response = T30::kRtp;
        judgement.text += "kept, retrain asked (RTP)";
    } else {
        judgement.response = T30::kMcf;
        judgement.text += "confirmed (MCF)";
    }
    return judgement;
}

}  // namespace Fax
