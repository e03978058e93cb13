// What passes as page data in error correction mode, without keeping it: the HDLC frames
// found in the bit stream (FCD by frame number, RCP), those with a bad FCS, bytes and time.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "fax/ecm/HdlcFraming.h"
#include "fax/t30/EcmFields.h"

namespace CapView {

class EcmDataSummary {
public:
    EcmDataSummary();
    void Start();
    void Add(uint8_t byte);
    // "FCD frames 0-20 (21 of 256), 3 RCP, 0 with a bad FCS"
    std::string Describe() const;

private:
    Fax::Ecm::HdlcDecoder m_decoder;
    std::vector<std::vector<uint8_t>> m_found;  // the frames of the last byte, taken at once
    Fax::T30::FrameMap m_fcd;
    unsigned m_fcdFrames = 0, m_rcpFrames = 0, m_otherFrames = 0;
};

}  // namespace CapView
