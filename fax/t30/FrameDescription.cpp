#include "fax/t30/FrameDescription.h"

#include <cstdio>

#include "fax/t30/EcmFields.h"
#include "fax/t30/FaxParameters.h"
#include "fax/t30/Fcs.h"
#include "fax/t30/StationId.h"

namespace Fax::T30 {

namespace {

std::string DescribePartialPage(const uint8_t* fif, size_t size) {
    PartialPage partial;
    if (!ParsePpsFif(fif, size, partial)) return "field too short";
    return PostPageCommandName(partial.command) + ", page " + std::to_string(partial.page) + ", block " +
           std::to_string(partial.block) + ", " + std::to_string(partial.frames) + " frames";
}

std::string DescribeEcmFif(uint8_t kind, const uint8_t* fif, size_t size) {
    switch (kind) {
        case kPps: return DescribePartialPage(fif, size);
        case kEor: return size == 0 ? "field too short" : PostPageCommandName(FcfKind(fif[0]));
        case kPpr: {
            FrameMap map;
            return FrameMap::FromFif(fif, size, map) ? "resend " + map.Describe()
                                                     : "not a frame map: " + HexBytes(fif, size);
        }
        case kCtc: {
            SignallingRate rate{};
            return ParseCtcFif(fif, size, rate) ? "continue at " + std::to_string(rate.bitsPerSecond) + " bit/s " +
                                                      ModulationName(rate.modulation)
                                                : "field too short";
        }
        case kFcd:
            return size == 0 ? "no frame number"
                             : "frame " + std::to_string(fif[0]) + ", " + std::to_string(size - 1) + " octets";
        default: return size == 0 ? std::string() : HexBytes(fif, size);
    }
}

std::string DescribeFif(const Frame& frame) {
    const uint8_t* fif = frame.Fif();
    size_t size = frame.FifSize();
    switch (frame.Kind()) {
        case kDis:
        case kDtc: {
            Capabilities caps;
            return ParseDisFif(fif, size, caps) ? DescribeCapabilities(caps) : "field too short";
        }
        case kDcs: {
            Settings settings;
            return ParseDcsFif(fif, size, settings) ? DescribeSettings(settings) : "invalid field";
        }
        case kCsi:
        case kTsi:
        case kCig: return "\"" + DecodeStationId(fif, size) + "\"";
        default: return DescribeEcmFif(frame.Kind(), fif, size);
    }
}

}  // namespace

std::string HexBytes(const uint8_t* data, size_t size) {
    std::string text;
    char octet[4];
    for (size_t i = 0; i < size; ++i) {
        snprintf(octet, sizeof octet, i == 0 ? "%02x" : " %02x", data[i]);
        text += octet;
    }
    return text;
}

std::string DescribeFrame(const Frame& frame) {
    if (!frame.IsWellFormed()) return "not a T.30 frame: " + HexBytes(frame.bytes.data(), frame.bytes.size());
    uint8_t fcf = frame.Fcf();
    std::string text = FcfName(fcf);
    if (!IsKnownFcf(fcf)) text += " FCF " + HexBytes(&fcf, 1);
    text += frame.IsFinal() ? " (final" : " (not final";
    if (CarriesXBit(fcf)) text += (fcf & kXBit) != 0 ? ", X=1" : ", X=0";
    text += ")";
    std::string fields = DescribeFif(frame);
    if (!fields.empty()) text += ": " + fields;
    return text;
}

std::string DescribeFrameBytes(const uint8_t* data, size_t size) {
    if (data == nullptr) return "no frame";
    bool withFcs = size >= 5 && EndsWithValidFcs(data, size);
    std::string text = DescribeFrame(StripFcs(data, size));
    if (withFcs) text += " [FCS " + HexBytes(data + size - 2, 2) + "]";
    return text;
}

}  // namespace Fax::T30
