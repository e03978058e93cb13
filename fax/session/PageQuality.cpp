#include "fax/session/PageQuality.h"

#include <cstdio>

#include "fax/t30/FrameControl.h"

namespace Fax {

PageJudgement JudgePage(bool decoded, const MhDecodeStats& stats, const PageQualityPolicy& policy) {
    PageJudgement judgement;
    if (!decoded || stats.lines == 0) {
        judgement.response = T30::kRtn;
        judgement.text = "no line decoded: refused (RTN)";
        return judgement;
    }
    const unsigned good = stats.lines - stats.badLines;
    const bool enoughGood = static_cast<uint64_t>(good) * 100 >= static_cast<uint64_t>(policy.minGoodPercent) * stats.lines;
    const bool runsShort = stats.longestBadRun <= policy.maxBadRun;
    char share[48];
    snprintf(share, sizeof share, "%.1f %% good", 100.0 * good / stats.lines);
    judgement.text = std::to_string(stats.lines) + " lines, " + std::to_string(stats.badLines) + " bad (" + share +
                     ", longest bad run " + std::to_string(stats.longestBadRun) + "): ";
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
