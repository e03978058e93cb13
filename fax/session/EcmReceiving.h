// The answerer's side of pages in error correction mode: each partial page received as data
// (+FRM), its frames found by the HDLC deframer and kept by number, PPS answered with PPR
// naming what is missing until the block is whole, then MCF; CTC answered with CTR and the
// new rate, EOR with ERR, RR and CRP with the last answer, a repeated PPS with MCF again; a
// command heard damaged is answered CRP (three times at most, then only listened for). A response
// that page data should follow, when no data carrier starts in time, goes again: on a lossy
// line the caller hears it damaged and repeats its command at once, over the rest of it.
#pragma once
#include <cstdint>
#include <vector>

#include "fax/ecm/PartialPages.h"
#include "fax/session/FrameExchange.h"
#include "fax/session/SessionLink.h"
#include "fax/t30/FaxParameters.h"
#include "fax/t30/Frame.h"

namespace Fax {

struct EcmReceivedPage {
    enum class End { Whole, GivenUp, NewTraining } end = End::Whole;
    uint8_t postPage = 0;           // MPS, EOP or EOM (X bit cleared)
    std::vector<uint8_t> bytes;     // the page's data, whole only when End::Whole
    T30::Frame command;             // the DCS, for End::NewTraining
};

class EcmPageReceiver {
public:
    EcmPageReceiver(SessionLink& link, T30::Settings& settings) : m_link(link), m_settings(settings), m_block(0) {}

    // Blocks until the last one of a page is whole (its PPS is left for the caller to answer
    // with Confirm), until the last one of a page with a block given up (EOR answered ERR;
    // then also the last PPS answered), or a DCS comes.
    StepResult ReceivePage(EcmReceivedPage& page);
    // MCF to the PPS that ended a whole page.
    ModemResult Confirm();
    // A response was sent (here, or CFR/FTT after the training check by the session): what a
    // CRP or a missing data carrier asks for again from now on.
    void RememberResponse(const T30::Frame& response);

private:
    StepResult ReceiveBlockData();
    // The command after a block; one heard damaged is answered CRP, a few times a command.
    Exchange AwaitCommand();
    // +FRM for a block; the response that prompted it again while no carrier starts in time.
    ModemResult AwaitBlock(unsigned modulation, std::vector<uint8_t>& data);
    StepResult Answer(const T30::Frame& response);
    ModemResult SendResponse(const T30::Frame& response);

    SessionLink& m_link;
    T30::Settings& m_settings;
    Ecm::BlockAssembly m_block;
    T30::Frame m_lastResponse;
    T30::Frame m_dataPrompt;             // the last response sent, when page data should follow it
    bool m_haveConfirmed = false;        // the counters of the last block answered MCF
    unsigned m_confirmedPage = 0, m_confirmedBlock = 0;
    bool m_longTrainingNext = false;
    // The block's frames as its first PPS counted them: a PPS after frames sent again may
    // count only those.
    unsigned m_blockFrames = 0;
};

}  // namespace Fax
