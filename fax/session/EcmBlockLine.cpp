#include "fax/session/EcmBlockLine.h"

#include <algorithm>

#include "fax/ecm/HdlcFraming.h"
#include "fax/modem/ModulationCodes.h"

namespace Fax {

bool ModemFramesHdlcAt(const std::string& hdlcModulations, unsigned modulation) {
    std::vector<unsigned> codes;
    return ParseModulationList(hdlcModulations, codes) &&
           std::find(codes.begin(), codes.end(), modulation) != codes.end();
}

bool ModemFramesHdlcAtImageRates(const std::string& hdlcModulations) {
    std::vector<unsigned> codes;
    return ParseModulationList(hdlcModulations, codes) &&
           std::any_of(codes.begin(), codes.end(), [](unsigned code) { return code != kV21Modulation; });
}

ModemResult SendEcmBlock(SessionLink& link, unsigned modulation, unsigned bitsPerSecond, const Ecm::PageBlocks& blocks,
                         unsigned block, const T30::FrameMap& frames) {
    if (ModemFramesHdlcAt(link.HdlcModulations(), modulation))
        return link.Modem().SendImageFrames(modulation, bitsPerSecond, Ecm::BlockFrames(blocks, block, frames));
    return link.Modem().SendData(modulation, bitsPerSecond, Ecm::BlockStream(blocks, block, frames, bitsPerSecond));
}

ModemResult ReceiveEcmBlock(SessionLink& link, unsigned modulation, uint32_t carrierWaitMs, uint32_t maxMs,
                            size_t longestFrame, EcmBlockReception& reception) {
    reception = EcmBlockReception();
    if (ModemFramesHdlcAt(link.HdlcModulations(), modulation)) {
        std::vector<ReceivedFrame> received;
        const ModemResult result = link.Modem().ReceiveImageFrames(modulation, carrierWaitMs, maxMs, received);
        for (ReceivedFrame& r : received) {
            reception.octets += r.frame.bytes.size();
            if (r.fcsOk) reception.frames.push_back(std::move(r.frame));
            else ++reception.badFrames;
        }
        return result;
    }
    std::vector<uint8_t> data;
    const ModemResult result = link.Modem().ReceiveData(modulation, carrierWaitMs, maxMs, data);
    Ecm::HdlcDecoder decoder(longestFrame);
    std::vector<std::vector<uint8_t>> frames;
    decoder.Feed(data.data(), data.size(), frames);
    for (std::vector<uint8_t>& octets : frames) reception.frames.push_back(T30::Frame{std::move(octets)});
    reception.badFrames = decoder.BadFrames();
    reception.octets = data.size();
    return result;
}

}  // namespace Fax
