// The answerer's side of pages in error correction mode (T.30 Annex A): each partial page
// received as data (+FRM), its frames found by the HDLC deframer and kept by number, PPS answered with PPR
// naming what is missing until the block is whole, then MCF; CTC answered with CTR and the
// new rate, EOR with ERR, RR and CRP with the last answer, a repeated PPS with MCF again; a
// command heard damaged is answered CRP (three times at most, then only listened for). A response
// that page data should follow, when no data carrier starts in time, goes again: on a lossy
// line the caller hears it damaged and repeats its command at once, over the rest of it.
#pragma once
#include <cstdint>
#include <vector>

#include "fax/ecm/PartialPages.h"
#include "fax/session/EcmBlockLine.h"
#include "fax/session/FrameExchange.h"
#include "fax/session/LastResponse.h"
#include "fax/session/SessionLink.h"
#include "fax/t30/FaxParameters.h"
#include "fax/t30/Frame.h"

namespace Fax {

struct EcmReceivedPage {
    enum class End { Whole, GivenUp, NewTraining } end = End::Whole;
    uint8_t postPage = 0;        // MPS, EOP or EOM (X bit cleared)
    std::vector<uint8_t> bytes;  // the page's data, whole only when End::Whole
    T30::Frame command;          // the DCS, for End::NewTraining
};

class EcmPageReceiver {
public:
    // last: the session's memory of its last response, which this receiver answers from and sets.
    EcmPageReceiver(SessionLink& link, T30::Settings& settings, LastResponse& last)
        : m_link(link), m_settings(settings), m_last(last), m_block(0) {}

    // Blocks until the last one of a page is whole (its PPS is left for the caller to answer
    // with Confirm), until the last one of a page with a block given up (EOR answered ERR;
    // then also the last PPS answered), or a DCS comes.
    StepResult ReceivePage(EcmReceivedPage& page);
    // MCF to the PPS that ended a whole page.
    ModemResult Confirm();

private:
    StepResult ReceiveBlockData();
    // +FRM for a block; the response that prompted it again while no carrier starts in time.
    ModemResult AwaitBlock(unsigned modulation, EcmBlockReception& reception);
    // The response to command (its kind), remembered.
    StepResult Answer(const T30::Frame& response, uint8_t command);
    ModemResult SendResponse(const T30::Frame& response, uint8_t command);

    SessionLink& m_link;
    T30::Settings& m_settings;
    LastResponse& m_last;
    Ecm::BlockAssembly m_block;
    bool m_haveConfirmed = false;  // the counters of the last block answered MCF
    unsigned m_confirmedPage = 0, m_confirmedBlock = 0;
    bool m_longTrainingNext = false;
    // The block's frames as its first PPS counted them: a PPS after frames sent again may
    // count only those.
    unsigned m_blockFrames = 0;
};

}  // namespace Fax
