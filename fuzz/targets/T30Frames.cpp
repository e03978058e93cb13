// T.30 frames as a remote machine sends them: described in words, their DIS/DTC and DCS
// fields parsed, station identities decoded. Oracles: what is parsed, built again and
// parsed once more is the same; an identity decoded, encoded and decoded is the same.
#include <string>

#include "fax/t30/FaxParameters.h"
#include "fax/t30/Fcs.h"
#include "fax/t30/FrameDescription.h"
#include "fax/t30/StationId.h"
#include "fuzz/targets/FuzzCheck.h"

using namespace Fax::T30;

namespace {

bool SameCapabilities(const Capabilities& a, const Capabilities& b) {
    return a.readyToTransmit == b.readyToTransmit && a.canReceive == b.canReceive && a.v29 == b.v29 &&
           a.v27ter == b.v27ter && a.v17 == b.v17 && a.fine == b.fine && a.twoDimensional == b.twoDimensional &&
           a.widthCode == b.widthCode && a.lengthCode == b.lengthCode && a.scanCode == b.scanCode && a.ecm == b.ecm;
}

bool SameSettings(const Settings& a, const Settings& b) {
    return a.rate == b.rate && a.fine == b.fine && a.widthCode == b.widthCode && a.lengthCode == b.lengthCode &&
           a.scanTimeMs == b.scanTimeMs;
}

// Parsed, described, built and parsed again: the same fields.
template <typename Fields, typename Same>
void CheckRoundTrip(const uint8_t* fif, size_t size, bool (*parse)(const uint8_t*, size_t, Fields&),
                    std::vector<uint8_t> (*build)(const Fields&), std::string (*describe)(const Fields&), Same same) {
    Fields fields;
    if (!parse(fif, size, fields)) return;
    describe(fields);
    const std::vector<uint8_t> built = build(fields);
    Fields again;
    FUZZ_CHECK(parse(built.data(), built.size(), again), "a built field parses");
    FUZZ_CHECK(same(fields, again), "a field parsed, built and parsed again is the same");
}

void CheckFields(const uint8_t* fif, size_t size) {
    CheckRoundTrip<Capabilities>(fif, size, ParseDisFif, BuildDisFif, DescribeCapabilities, SameCapabilities);
    CheckRoundTrip<Settings>(fif, size, ParseDcsFif, BuildDcsFif, DescribeSettings, SameSettings);
    const std::string id = DecodeStationId(fif, size);
    std::string reason;
    if (IsValidStationId(id, reason)) {
        const std::vector<uint8_t> encoded = EncodeStationId(id);
        FUZZ_CHECK(DecodeStationId(encoded.data(), encoded.size()) == id, "an identity survives encoding");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FUZZ_CHECK(!DescribeFrameBytes(data, size).empty(), "every frame is described");
    const Frame frame = StripFcs(data, size);
    if (frame.IsWellFormed()) CheckFields(frame.Fif(), frame.FifSize());
    std::vector<uint8_t> withFcs(data, data + size);
    const uint16_t fcs = FrameCheckSequence(data, size);
    withFcs.push_back(static_cast<uint8_t>(fcs & 0xFF));
    withFcs.push_back(static_cast<uint8_t>(fcs >> 8));
    if (size > 0) {
        FUZZ_CHECK(EndsWithValidFcs(withFcs.data(), withFcs.size()), "an appended FCS is valid");
        // An FCS counts behind at least address, control and FCF.
        FUZZ_CHECK(StripFcs(withFcs.data(), withFcs.size()).bytes.size() == (size >= 3 ? size : size + 2),
                   "a valid FCS is taken off");
    }
    return 0;
}
