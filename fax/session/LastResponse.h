// The answering side's last response, one memory for the session and its error correction
// receiver: what a CRP (the response heard damaged) or the caller's repeat of the command it
// answered gets again, and whether page data should follow it.
#pragma once
#include <cstdint>

#include "fax/t30/Frame.h"
#include "fax/t30/FrameControl.h"

namespace Fax {

class LastResponse {
public:
    // A response went: frame (CFR, FTT, MCF, RTP, RTN, PPR, CTR, ERR, ...) to command (its kind).
    void Set(const T30::Frame& frame, uint8_t command) {
        m_frame = frame;
        m_answered = command;
        const uint8_t kind = frame.Kind();
        m_dataDue = kind == T30::kPpr || kind == T30::kMcf || kind == T30::kCtr || kind == T30::kCfr;
    }
    // Page data (a block) came after it.
    void DataCame() { m_dataDue = false; }

    bool Sent() const { return m_frame.IsWellFormed(); }
    const T30::Frame& Frame() const { return m_frame; }
    uint8_t Kind() const { return m_frame.Kind(); }
    // The command it answered, X bit cleared; 0 before any.
    uint8_t Answered() const { return m_answered; }
    // Page data should follow it and has not come yet.
    bool DataDue() const { return Sent() && m_dataDue; }

private:
    T30::Frame m_frame;
    uint8_t m_answered = 0;
    bool m_dataDue = false;
};

}  // namespace Fax
