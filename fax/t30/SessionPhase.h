// The phase of a T.30 session that frames and data come in, followed from what went either
// way: B (capabilities, DCS, training), C (page data), D (post-page commands and their
// responses), E (DCN); in error correction mode C and D also name the partial page (the
// page and block counters of the PPS that closes it, as T.30 Annex A counts them).
#pragma once
#include <cstdint>
#include <string>

#include "fax/t30/Frame.h"

namespace Fax::T30 {

class SessionPhase {
public:
    // A frame seen, sent or received, in the order of the line.
    void OnFrame(const Frame& frame);
    // Data after CONNECT (+FTM or +FRM): the training check after DCS, else page data.
    void OnData();
    // "B", "C", "D", "E", or "C, ECM page 1, block 0" (counted from 1 and 0 as PPS carries them).
    std::string Name() const;

private:
    char m_phase = 'B';
    bool m_ecm = false;       // the last DCS chose error correction mode
    bool m_afterDcs = false;  // the next data is the training check
    unsigned m_page = 0;      // the partial page being sent or received
    unsigned m_block = 0;
    bool m_pageEnds = false;   // the last PPS carried MPS, EOP or EOM: MCF moves to the next page
    bool m_confirmed = false;  // the last frame was MCF to the partial page: the next data is the next one
};

}  // namespace Fax::T30
