#include "tools/capview/EcmDataSummary.h"

#include "fax/t30/FaxParameters.h"
#include "fax/t30/FrameControl.h"

namespace CapView {

namespace {

// address, control, FCF, frame number, the largest frame's octets, FCS
constexpr size_t kLongestFrame = 4 + Fax::T30::kEcmFrameOctets + 2;
constexpr size_t kFcdNumber = 3;

}  // namespace

EcmDataSummary::EcmDataSummary() : m_decoder(kLongestFrame) {}

void EcmDataSummary::Start() { *this = EcmDataSummary(); }

void EcmDataSummary::Add(uint8_t byte) {
    m_decoder.Feed(&byte, 1, m_found);
    for (const std::vector<uint8_t>& frame : m_found) {
        const uint8_t fcf = frame.size() > 2 ? frame[2] : 0;
        if (fcf == Fax::T30::kFcd && frame.size() > kFcdNumber) {
            m_fcd.Set(frame[kFcdNumber]);
            ++m_fcdFrames;
        } else if (fcf == Fax::T30::kRcp) {
            ++m_rcpFrames;
        } else {
            ++m_otherFrames;
        }
    }
    m_found.clear();
}

std::string EcmDataSummary::Describe() const {
    std::string text = "FCD " + m_fcd.Describe();
    if (m_fcdFrames > m_fcd.Count()) text += ", " + std::to_string(m_fcdFrames - m_fcd.Count()) + " repeated";
    text += ", " + std::to_string(m_rcpFrames) + " RCP";
    if (m_otherFrames > 0) text += ", " + std::to_string(m_otherFrames) + " other frames";
    return text + ", " + std::to_string(m_decoder.BadFrames()) + " with a bad FCS";
}

}  // namespace CapView
