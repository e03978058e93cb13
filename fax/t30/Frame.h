// A T.30 HDLC frame as the DTE sends it to a Class 1 modem and gets it back: address,
// control, FCF, information field. The modem adds the FCS when sending; when receiving,
// a modem may pass it on (StripFcs takes it off).
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fax/t30/FrameControl.h"

namespace Fax::T30 {

struct Frame {
    std::vector<uint8_t> bytes;

    bool IsWellFormed() const { return bytes.size() >= 3 && bytes[0] == kAddress; }
    bool IsFinal() const { return bytes.size() >= 2 && bytes[1] == kControlFinal; }
    uint8_t Fcf() const { return bytes.size() >= 3 ? bytes[2] : 0; }
    uint8_t Kind() const { return FcfKind(Fcf()); }
    const uint8_t* Fif() const { return bytes.size() > 3 ? bytes.data() + 3 : nullptr; }
    size_t FifSize() const { return bytes.size() > 3 ? bytes.size() - 3 : 0; }
};

// fcf as the caller gives it (with kXBit ORed in where it applies).
Frame BuildFrame(uint8_t fcf, const std::vector<uint8_t>& fif, bool final);
// The frame without its last two octets when they are its valid FCS; unchanged otherwise.
Frame StripFcs(const uint8_t* data, size_t size);

}  // namespace Fax::T30
