// The receiving side's judgement of a page: its bad lines (lines that did not decode and were
// replaced by the line above) decide between MCF (good), RTP (kept, but the sender is to
// retrain: the line is marginal) and RTN (not kept: train again and send it again).
#pragma once
#include <cstdint>
#include <string>

#include "fax/page/MhCoder.h"

namespace Fax {

struct PageQualityPolicy {
    // A page is refused (RTN) when fewer of its lines than this share are good ...
    unsigned minGoodPercent = 95;
    // ... or when more bad lines than this follow one another (a stripe lost across the page).
    unsigned maxBadRun = 5;
};
constexpr unsigned kMaxBadRunLimit = 65535;  // as many lines as a page holds

struct PageJudgement {
    uint8_t response = 0;  // T30::kMcf, kRtp or kRtn
    std::string text;      // "600 lines, 3 bad (99.5 % good, longest bad run 2): kept, retrain asked (RTP)"
};

// A page with no bad line gets MCF; one within the policy but with bad lines RTP; the rest RTN,
// and so does a page whose data gave no line at all (decoded false).
PageJudgement JudgePage(bool decoded, const MhDecodeStats& stats, const PageQualityPolicy& policy);

}  // namespace Fax
