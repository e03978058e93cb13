// How an ECM block crosses the modem: with the modem's own HDLC at the image rate when its
// +FTH=? lists that modulation (a T.38 modem, which carries frames as frames), else framed
// here into a bit stream sent and received as data (+FTM/+FRM; an audio modem such as
// iaxmodem, whose +FTH=? gives V.21 alone).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "fax/ecm/PartialPages.h"
#include "fax/session/SessionLink.h"
#include "fax/t30/Frame.h"

namespace Fax {

// Whether a +FTH=? answer (such as "3,24,48,...,146") lists the modulation, or any image rate.
bool ModemFramesHdlcAt(const std::string& hdlcModulations, unsigned modulation);
bool ModemFramesHdlcAtImageRates(const std::string& hdlcModulations);

// The frames of the block that the map names, then three RCP, at the modulation.
ModemResult SendEcmBlock(SessionLink& link, unsigned modulation, unsigned bitsPerSecond, const Ecm::PageBlocks& blocks,
                         unsigned block, const T30::FrameMap& frames);

// What a block's carrier brought: the frames whose FCS was good, how many were bad, the
// octets that came (as data, or as frames).
struct EcmBlockReception {
    std::vector<T30::Frame> frames;
    unsigned badFrames = 0;
    size_t octets = 0;
};

// One block's carrier at the modulation, waited for at most carrierWaitMs, bounded by maxMs.
ModemResult ReceiveEcmBlock(SessionLink& link, unsigned modulation, uint32_t carrierWaitMs, uint32_t maxMs,
                            size_t longestFrame, EcmBlockReception& reception);

}  // namespace Fax
