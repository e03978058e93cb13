// What a sender does with the answers to the PPS of one partial page (T.30 Annex A): MCF ends the block;
// a PPR names the frames to send again; after four PPRs at one rate the sender continues at a
// slower rate (CTC) while there is one and it has not stepped down too often, else gives the
// block up (EOR). Bounded: at most kPprsBeforeDecision sends per rate, kMaxSlowdowns rates.
#pragma once
#include "fax/t30/EcmFields.h"

namespace Fax::Ecm {

constexpr unsigned kPprsBeforeDecision = 4;
constexpr unsigned kMaxSlowdowns = 3;

enum class BlockStep { Resend, ContinueSlower, GiveUp };

class BlockSendState {
public:
    explicit BlockSendState(unsigned frames);

    // The frames the next transmission of the block carries.
    const T30::FrameMap& Pending() const { return m_pending; }
    // A PPR: its frames (those the block has) are pending; Resend, or after the fourth at this
    // rate ContinueSlower (when slowerRateLeft and steps remain) or GiveUp.
    BlockStep OnPpr(const T30::FrameMap& requested, bool slowerRateLeft);
    // The receiver answered CTC with CTR: the PPRs count again at the new rate.
    void Continued();
    unsigned PprsAtThisRate() const { return m_pprs; }

private:
    unsigned m_frames;
    T30::FrameMap m_pending;
    unsigned m_pprs = 0;
    unsigned m_slowdowns = 0;
};

}  // namespace Fax::Ecm
