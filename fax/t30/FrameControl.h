// The facsimile control field (FCF) of T.30 frames (T.30 5.3.6), as octets on the line: the first bit
// transmitted is the least significant bit. Most commands and responses carry the X bit
// (the first bit): 1 when sent by the station that received a DIS (normally the caller),
// 0 when sent by the station that sent it.
#pragma once
#include <cstdint>

namespace Fax::T30 {

constexpr uint8_t kAddress = 0xFF;       // the only address of the fax HDLC link
constexpr uint8_t kControl = 0x03;       // control field of a frame with more to follow
constexpr uint8_t kControlFinal = 0x13;  // control field of the last frame of a set
constexpr uint8_t kXBit = 0x01;

enum Fcf : uint8_t {
    // Initial identification, sent by the answering station (no X bit).
    kDis = 0x80,
    kCsi = 0x40,
    kNsf = 0x20,
    // Command to send (polling), always from the station that received a DIS.
    kDtc = 0x81,
    kCig = 0x41,
    kNsc = 0x21,
    // The rest as with the X bit clear; the sender ORs in kXBit where it applies.
    kDcs = 0x82,
    kTsi = 0x42,
    kNss = 0x22,
    kCfr = 0x84,
    kFtt = 0x44,
    kEom = 0x8E,
    kMps = 0x4E,
    kEop = 0x2E,
    kPriEom = 0x9E,
    kPriMps = 0x5E,
    kPriEop = 0x3E,
    kMcf = 0x8C,
    kRtn = 0x4C,
    kRtp = 0xCC,
    kPip = 0xAC,
    kPin = 0x2C,
    kDcn = 0xFA,
    kCrp = 0x1A,
    // Error correction mode: page data frames and their end (no X bit), the partial page's
    // command and its answers, the sender's giving up and continuing, flow control.
    kFcd = 0x06,
    kRcp = 0x86,
    kPps = 0xBE,
    kPpr = 0xBC,
    kEor = 0xCE,
    kErr = 0x1C,
    kCtc = 0x12,
    kCtr = 0xC4,
    kRr = 0x6E,
    kRnr = 0xEC,
};

// The post-page command a PPS or EOR carries in its first octet for a partial page that
// is not the last of its page.
constexpr uint8_t kNullCommand = 0x00;

// The FCF with the X bit cleared where the frame type has one (DIS, DTC and their
// companions keep their first bit: it tells them apart).
uint8_t FcfKind(uint8_t fcf);
// "DIS", "MCF", ...; "unknown" for an octet no frame type has.
const char* FcfName(uint8_t fcf);
// True when FcfName knows the octet.
bool IsKnownFcf(uint8_t fcf);
// True when the octet is a known frame type whose first bit is the X bit.
bool CarriesXBit(uint8_t fcf);

}  // namespace Fax::T30
