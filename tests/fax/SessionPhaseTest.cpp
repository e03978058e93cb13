// The phase of a session followed from its frames and data, without and with ECM.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fax/t30/EcmFields.h"
#include "fax/t30/FaxParameters.h"
#include "fax/t30/Frame.h"
#include "fax/t30/FrameControl.h"
#include "fax/t30/SessionPhase.h"

namespace {

using namespace Fax::T30;

// One step of a session: a frame (data empty) or data (frame not well formed), and the phase after it.
struct Step {
    Frame frame;
    const char* phase;
};

Frame Plain(uint8_t fcf) { return BuildFrame(fcf, {}, true); }

Frame Dcs(bool ecm) {
    Settings settings;
    settings.ecm = ecm;
    return BuildFrame(kDcs | kXBit, BuildDcsFif(settings), true);
}

Frame Pps(uint8_t command, unsigned page, unsigned block) {
    PartialPage partial;
    partial.command = command;
    partial.page = page;
    partial.block = block;
    return BuildFrame(kPps | kXBit, BuildPpsFif(partial, true), true);
}

const Frame kData;

void Follow(const std::vector<Step>& steps) {
    SessionPhase phase;
    for (size_t i = 0; i < steps.size(); ++i) {
        if (steps[i].frame.IsWellFormed()) phase.OnFrame(steps[i].frame);
        else phase.OnData();
        EXPECT_EQ(phase.Name(), steps[i].phase) << "step " << i;
    }
}

TEST(SessionPhase, FollowsAPlainSession) {
    Follow({{Plain(kDis), "B"},
            {Dcs(false), "B"},
            {kData, "B"},
            {Plain(kFtt), "B"},
            {Dcs(false), "B"},
            {kData, "B"},
            {Plain(kCfr), "B"},
            {kData, "C"},
            {Plain(kMps | kXBit), "D"},
            {Plain(kCrp), "D"},
            {Plain(kMcf), "D"},
            {kData, "C"},
            {Plain(kEop | kXBit), "D"},
            {Plain(kMcf), "D"},
            {Plain(kDcn | kXBit), "E"}});
}

TEST(SessionPhase, NamesThePartialPagesOfEcm) {
    Follow({{Plain(kDis), "B"},
            {Dcs(true), "B"},
            {kData, "B"},
            {Plain(kCfr), "B"},
            {kData, "C, ECM page 1, block 0"},
            {Pps(kNullCommand, 0, 0), "D, ECM page 1, block 0"},
            {Plain(kPpr), "D, ECM page 1, block 0"},
            {kData, "C, ECM page 1, block 0"},
            {Pps(kNullCommand, 0, 0), "D, ECM page 1, block 0"},
            {Plain(kMcf), "D, ECM page 1, block 0"},
            {kData, "C, ECM page 1, block 1"},
            {Pps(kMps | kXBit, 0, 1), "D, ECM page 1, block 1"},
            {Plain(kMcf), "D, ECM page 1, block 1"},
            {Pps(kMps | kXBit, 0, 1), "D, ECM page 1, block 1"},
            {Plain(kMcf), "D, ECM page 1, block 1"},
            {kData, "C, ECM page 2, block 0"},
            {Pps(kEop | kXBit, 1, 0), "D, ECM page 2, block 0"},
            {Plain(kMcf), "D, ECM page 2, block 0"},
            {Plain(kDcn | kXBit), "E"}});
}

}  // namespace
