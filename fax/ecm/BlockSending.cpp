#include "fax/ecm/BlockSending.h"

#include "fax/ecm/PartialPages.h"

namespace Fax::Ecm {

BlockSendState::BlockSendState(unsigned frames) : m_frames(frames), m_pending(AllFrames(frames)) {}

BlockStep BlockSendState::OnPpr(const T30::FrameMap& requested, bool slowerRateLeft) {
    m_pending = T30::FrameMap();
    for (unsigned frame = 0; frame < m_frames; ++frame)
        if (requested.Has(frame)) m_pending.Set(frame);
    // A map naming none of our frames is taken as asking for the whole block.
    if (m_pending.Empty()) m_pending = AllFrames(m_frames);
    if (++m_pprs < kPprsBeforeDecision) return BlockStep::Resend;
    return slowerRateLeft && m_slowdowns < kMaxSlowdowns ? BlockStep::ContinueSlower : BlockStep::GiveUp;
}

void BlockSendState::Continued() {
    m_pprs = 0;
    ++m_slowdowns;
}

}  // namespace Fax::Ecm
