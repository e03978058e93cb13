// The caller's side of a page in error correction mode (T.30 Annex A): the page's bytes as
// partial pages of FCD frames (HDLC framed here, sent as data after +FTM), each closed by PPS and sent
// again, in part, as PPR asks; CTC and a slower rate after four PPRs, EOR when the block
// cannot get through (the page goes on, not confirmed); RNR answered with RR.
#pragma once
#include <cstdint>
#include <vector>

#include "fax/session/SessionLink.h"
#include "fax/session/SessionTypes.h"
#include "fax/t30/FaxParameters.h"

namespace Fax {

struct EcmSendLine {
    SessionLink& link;
    T30::Settings& settings;  // its rate follows CTC
    const T30::Capabilities& remote;
    SessionReport& report;
    bool longTrainingNext = false;  // after CTC the new rate trains as at its start
};

// One page (pageCounter counts from 0); postPage is MPS, EOP or EOM. Ok once every block of it
// went: confirmed when the receiver has every one, not when one was given up (EOR, ERR).
StepResult SendEcmPage(EcmSendLine& line, const std::vector<uint8_t>& page, unsigned pageCounter, uint8_t postPage,
                       bool& confirmed);

}  // namespace Fax
