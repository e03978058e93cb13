#include "fax/t30/FaxParameters.h"

namespace Fax::T30 {

namespace {

// Octet indexes and masks of the fields, bit n of T.30 being bit (n-1)%8 of octet (n-1)/8.
constexpr size_t kMinimumFifSize = 3;
constexpr uint8_t kBit9ReadyToTransmit = 0x01, kBit10Receive = 0x02;
constexpr unsigned kRateShift = 2, kRateMask = 0x0F;  // bits 11-14
constexpr uint8_t kBit11V29 = 0x04, kBit12V27ter = 0x08, kBit14V17 = 0x20;
constexpr uint8_t kBit15Fine = 0x40, kBit16TwoDimensional = 0x80;
constexpr unsigned kWidthMask = 0x03;                     // bits 17-18
constexpr unsigned kLengthShift = 2, kLengthMask = 0x03;  // bits 19-20
constexpr unsigned kScanShift = 4, kScanMask = 0x07;      // bits 21-23
constexpr uint8_t kExtendBit = 0x80;                      // bits 24, 32, ...
constexpr uint8_t kBit27Ecm = 0x04, kBit28SmallFrames = 0x08, kBit31T6 = 0x40;
// Bits beyond the first extension octet, by their T.30 numbers.
constexpr unsigned kBitT43 = 36, kBitSuperfine = 41, kBitSuperfine16 = 43, kBitJpeg = 68, kBitColour = 69, kBitT85 = 78;

// Bit n of a field, present only when every extension bit before its octet is set.
bool FieldBit(const uint8_t* fif, size_t size, unsigned bit) {
    const size_t octet = (bit - 1) / 8;
    if (octet >= size) return false;
    for (size_t i = 2; i < octet; ++i)
        if ((fif[i] & kExtendBit) == 0) return false;
    return (fif[octet] >> ((bit - 1) % 8)) & 1u;
}

// DCS rate codes (bits 11-14 as a number, bit 11 the lowest).
struct RateCode {
    SignallingRate rate;
    unsigned code;
};
const RateCode kDcsRateCodes[] = {
    {{14400, Modulation::V17}, 0x8},   {{12000, Modulation::V17}, 0xA},   {{9600, Modulation::V17}, 0x9},
    {{7200, Modulation::V17}, 0xB},    {{9600, Modulation::V29}, 0x1},    {{7200, Modulation::V29}, 0x3},
    {{4800, Modulation::V27ter}, 0x2}, {{2400, Modulation::V27ter}, 0x0},
};

// Minimum scan line times of the DIS codes: {standard, fine} in ms.
const unsigned kDisScanTimes[8][2] = {{20, 20}, {5, 5}, {10, 10}, {20, 10}, {40, 40}, {40, 20}, {10, 5}, {0, 0}};
// DCS scan codes by the time they settle.
struct ScanCode {
    unsigned ms;
    unsigned code;
};
const ScanCode kDcsScanCodes[] = {{20, 0}, {5, 1}, {10, 2}, {40, 4}, {0, 7}};

std::string WidthText(unsigned code) {
    switch (code) {
        case kWidth1728: return "1728";
        case kWidth2048: return "1728/2048";
        case kWidth2432: return "1728/2048/2432";
        default: return "invalid width";
    }
}

std::string LengthText(unsigned code) {
    switch (code) {
        case kLengthA4: return "A4";
        case kLengthB4: return "A4/B4";
        case kLengthUnlimited: return "unlimited";
        default: return "invalid length";
    }
}

}  // namespace

bool Supports(const Capabilities& caps, const SignallingRate& rate) {
    switch (rate.modulation) {
        case Modulation::V17: return caps.v17;
        case Modulation::V29: return caps.v29;
        case Modulation::V27ter: return rate.bitsPerSecond == 2400 || caps.v27ter;
    }
    return false;
}

unsigned ScanTimeMs(unsigned disScanCode, bool fine) { return kDisScanTimes[disScanCode & kScanMask][fine ? 1 : 0]; }

std::vector<uint8_t> BuildDisFif(const Capabilities& caps) {
    std::vector<uint8_t> fif(kMinimumFifSize, 0);
    uint8_t& second = fif[1];
    if (caps.readyToTransmit) second |= kBit9ReadyToTransmit;
    if (caps.canReceive) second |= kBit10Receive;
    if (caps.v29) second |= kBit11V29;
    if (caps.v27ter) second |= kBit12V27ter;
    if (caps.v17) second |= kBit14V17;
    if (caps.fine) second |= kBit15Fine;
    if (caps.twoDimensional) second |= kBit16TwoDimensional;
    fif[2] = static_cast<uint8_t>((caps.widthCode & kWidthMask) | ((caps.lengthCode & kLengthMask) << kLengthShift) |
                                  ((caps.scanCode & kScanMask) << kScanShift));
    if (caps.ecm || caps.mmr) {
        fif[2] |= kExtendBit;
        fif.push_back(static_cast<uint8_t>((caps.ecm ? kBit27Ecm : 0) | (caps.mmr ? kBit31T6 : 0)));
    }
    return fif;
}

bool ParseDisFif(const uint8_t* fif, size_t size, Capabilities& caps) {
    if (fif == nullptr || size < kMinimumFifSize) return false;
    caps.readyToTransmit = (fif[1] & kBit9ReadyToTransmit) != 0;
    caps.canReceive = (fif[1] & kBit10Receive) != 0;
    caps.v29 = (fif[1] & kBit11V29) != 0;
    caps.v27ter = (fif[1] & kBit12V27ter) != 0;
    caps.v17 = (fif[1] & kBit14V17) != 0;
    caps.fine = (fif[1] & kBit15Fine) != 0;
    caps.twoDimensional = (fif[1] & kBit16TwoDimensional) != 0;
    caps.widthCode = fif[2] & kWidthMask;
    caps.lengthCode = (fif[2] >> kLengthShift) & kLengthMask;
    caps.scanCode = (fif[2] >> kScanShift) & kScanMask;
    caps.ecm = (fif[2] & kExtendBit) != 0 && size > 3 && (fif[3] & kBit27Ecm) != 0;
    caps.mmr = (fif[2] & kExtendBit) != 0 && size > 3 && (fif[3] & kBit31T6) != 0;
    caps.jbig = FieldBit(fif, size, kBitT43) || FieldBit(fif, size, kBitT85);
    caps.jpeg = FieldBit(fif, size, kBitJpeg);
    caps.colour = FieldBit(fif, size, kBitColour);
    caps.superfine = FieldBit(fif, size, kBitSuperfine) || FieldBit(fif, size, kBitSuperfine16);
    return true;
}

uint8_t RateOctet(const SignallingRate& rate) {
    unsigned rateCode = 0;
    for (const RateCode& entry : kDcsRateCodes)
        if (entry.rate == rate) rateCode = entry.code;
    return static_cast<uint8_t>(rateCode << kRateShift);
}

bool RateOfOctet(uint8_t octet, SignallingRate& rate) {
    const unsigned rateCode = (octet >> kRateShift) & kRateMask;
    for (const RateCode& entry : kDcsRateCodes) {
        if (entry.code != rateCode) continue;
        rate = entry.rate;
        return true;
    }
    return false;
}

std::vector<uint8_t> BuildDcsFif(const Settings& settings) {
    std::vector<uint8_t> fif(kMinimumFifSize, 0);
    unsigned scanCode = 0;
    for (const ScanCode& entry : kDcsScanCodes)
        if (entry.ms == settings.scanTimeMs) scanCode = entry.code;
    fif[1] = static_cast<uint8_t>(kBit10Receive | RateOctet(settings.rate) | (settings.fine ? kBit15Fine : 0) |
                                  (settings.twoDimensional ? kBit16TwoDimensional : 0));
    fif[2] = static_cast<uint8_t>((settings.widthCode & kWidthMask) |
                                  ((settings.lengthCode & kLengthMask) << kLengthShift) | (scanCode << kScanShift));
    if (settings.ecm || settings.mmr) {
        fif[2] |= kExtendBit;
        fif.push_back(static_cast<uint8_t>((settings.ecm ? kBit27Ecm : 0) |
                                           (settings.ecmSmallFrames ? kBit28SmallFrames : 0) |
                                           (settings.mmr ? kBit31T6 : 0)));
    }
    return fif;
}

bool ParseDcsFif(const uint8_t* fif, size_t size, Settings& settings) {
    if (fif == nullptr || size < kMinimumFifSize) return false;
    unsigned scanCode = (fif[2] >> kScanShift) & kScanMask;
    SignallingRate rate = settings.rate;
    const ScanCode* scan = nullptr;
    for (const ScanCode& entry : kDcsScanCodes)
        if (entry.code == scanCode) scan = &entry;
    if (!RateOfOctet(fif[1], rate) || scan == nullptr) return false;
    settings.rate = rate;
    settings.fine = (fif[1] & kBit15Fine) != 0;
    settings.widthCode = fif[2] & kWidthMask;
    settings.lengthCode = (fif[2] >> kLengthShift) & kLengthMask;
    settings.scanTimeMs = scan->ms;
    const bool extended = (fif[2] & kExtendBit) != 0 && size > kMinimumFifSize;
    settings.ecm = extended && (fif[3] & kBit27Ecm) != 0;
    settings.ecmSmallFrames = settings.ecm && (fif[3] & kBit28SmallFrames) != 0;
    settings.mmr = extended && (fif[3] & kBit31T6) != 0;
    settings.twoDimensional = !settings.mmr && (fif[1] & kBit16TwoDimensional) != 0;
    return true;
}

std::string DescribeCapabilities(const Capabilities& caps) {
    std::string rates;
    for (const SignallingRate& rate : kFallbackOrder) {
        if (!Supports(caps, rate)) continue;
        if (!rates.empty()) rates += ",";
        rates += std::to_string(rate.bitsPerSecond);
    }
    std::string text = "rates " + rates + " bit/s";
    text += caps.fine ? ", fine" : ", standard only";
    if (caps.twoDimensional) text += ", 2-D (MR)";
    if (caps.mmr) text += ", MMR";
    if (caps.ecm) text += ", ECM";
    if (caps.jbig) text += ", JBIG";
    if (caps.jpeg) text += ", JPEG";
    if (caps.colour) text += ", colour";
    if (caps.superfine) text += ", superfine";
    text += ", width " + WidthText(caps.widthCode) + ", length " + LengthText(caps.lengthCode);
    text += ", scan " + std::to_string(ScanTimeMs(caps.scanCode, false)) + "/" +
            std::to_string(ScanTimeMs(caps.scanCode, true)) + " ms";
    if (!caps.canReceive) text += ", cannot receive";
    if (caps.readyToTransmit) text += ", polling (has a document to send)";
    return text;
}

std::string DescribeSettings(const Settings& settings) {
    return std::to_string(settings.rate.bitsPerSecond) + " bit/s " + ModulationName(settings.rate.modulation) +
           (settings.fine ? ", fine" : ", standard") +
           (settings.mmr              ? ", MMR"
            : settings.twoDimensional ? ", MR"
                                      : ", MH") +
           ", width " + WidthText(settings.widthCode) + ", length " + LengthText(settings.lengthCode) + ", scan " +
           std::to_string(settings.scanTimeMs) + " ms" +
           (settings.ecm ? ", ECM " + std::to_string(EcmFrameOctets(settings)) + "-octet frames" : "");
}

}  // namespace Fax::T30
