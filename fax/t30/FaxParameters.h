// The information fields of DIS/DTC (what a station can do) and DCS (what the sender
// chose), bit by bit as T.30 numbers them (Table 2/T.30): bit 1 is the first bit of the first octet,
// which is its least significant bit here.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fax/t30/SignallingRate.h"

namespace Fax::T30 {

// Recording widths (bits 17-18) and lengths (bits 19-20) as their codes.
enum WidthCode : unsigned { kWidth1728 = 0, kWidth2048 = 1, kWidth2432 = 2 };
enum LengthCode : unsigned { kLengthA4 = 0, kLengthB4 = 1, kLengthUnlimited = 2 };

// What a DIS or DTC offers.
struct Capabilities {
    bool readyToTransmit = false;     // bit 9: a document waits for polling
    bool canReceive = true;           // bit 10
    bool v29 = false;                 // bit 11: 9600 and 7200
    bool v27ter = false;              // bit 12: 4800 (2400 is always there)
    bool v17 = false;                 // bit 14: 14400 down to 7200
    bool fine = false;                // bit 15: 196 lines per inch
    bool twoDimensional = false;      // bit 16
    unsigned widthCode = kWidth1728;  // bits 17-18
    unsigned lengthCode = kLengthA4;  // bits 19-20
    unsigned scanCode = 7;            // bits 21-23 as sent (7: 0 ms)
    bool ecm = false;                 // bit 27 (in the first extension octet)
    bool mmr = false;                 // bit 31: T.6 coding (under ECM)
    // Told in words only, never chosen here:
    bool jbig = false;       // bit 36 (T.43) or 78 (T.85)
    bool jpeg = false;       // bit 68
    bool colour = false;     // bit 69: full colour
    bool superfine = false;  // bit 41 or 43: 15.4 lines per mm
};

// What a DCS settles.
struct Settings {
    SignallingRate rate = kFallbackOrder[0];
    bool fine = false;
    unsigned widthCode = kWidth1728;
    unsigned lengthCode = kLengthA4;
    unsigned scanTimeMs = 0;      // minimum scan line time at the chosen resolution
    bool ecm = false;             // bit 27: pages in error correction mode
    bool ecmSmallFrames = false;  // bit 28: its frames carry 64 octets, not 256
    bool twoDimensional = false;  // bit 16: pages in MR
    bool mmr = false;             // bit 31: pages in MMR (with ECM)
};

// The octets of page data one ECM frame carries.
constexpr unsigned kEcmFrameOctets = 256, kEcmSmallFrameOctets = 64;
inline unsigned EcmFrameOctets(const Settings& settings) {
    return settings.ecmSmallFrames ? kEcmSmallFrameOctets : kEcmFrameOctets;
}

bool Supports(const Capabilities& caps, const SignallingRate& rate);
// The minimum scan line time a DIS code asks for at a resolution, in ms.
unsigned ScanTimeMs(unsigned disScanCode, bool fine);

std::vector<uint8_t> BuildDisFif(const Capabilities& caps);
// False when the field is too short to hold bits 1-24.
bool ParseDisFif(const uint8_t* fif, size_t size, Capabilities& caps);

std::vector<uint8_t> BuildDcsFif(const Settings& settings);
// False when the field is too short, or names a rate or scan time that does not exist.
bool ParseDcsFif(const uint8_t* fif, size_t size, Settings& settings);

// The rate of DCS bits 11-14 (also in CTC) as the second octet of a field holds it.
uint8_t RateOctet(const SignallingRate& rate);
// False when the octet names no rate.
bool RateOfOctet(uint8_t octet, SignallingRate& rate);

// Spelled-out fields, for logs and session decoders.
std::string DescribeCapabilities(const Capabilities& caps);
std::string DescribeSettings(const Settings& settings);

}  // namespace Fax::T30
