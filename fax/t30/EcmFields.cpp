#include "fax/t30/EcmFields.h"

#include "fax/t30/FaxParameters.h"
#include "fax/t30/FrameControl.h"

namespace Fax::T30 {

namespace {

constexpr size_t kPpsFifSize = 4;
constexpr size_t kCtcFifSize = 2;
constexpr unsigned kCounterModulus = 256;

}  // namespace

std::vector<uint8_t> BuildPpsFif(const PartialPage& partial, bool xBit) {
    const uint8_t command =
        partial.command == kNullCommand ? kNullCommand : static_cast<uint8_t>(partial.command | (xBit ? kXBit : 0));
    return {command, static_cast<uint8_t>(partial.page % kCounterModulus),
            static_cast<uint8_t>(partial.block % kCounterModulus), static_cast<uint8_t>(partial.frames - 1)};
}

bool ParsePpsFif(const uint8_t* fif, size_t size, PartialPage& partial) {
    if (fif == nullptr || size < kPpsFifSize) return false;
    partial.command = fif[0] == kNullCommand ? kNullCommand : FcfKind(fif[0]);
    partial.page = fif[1];
    partial.block = fif[2];
    partial.frames = fif[3] + 1u;
    return true;
}

std::string PostPageCommandName(uint8_t command) { return command == kNullCommand ? "NULL" : FcfName(command); }

unsigned FrameMap::Count() const {
    unsigned count = 0;
    for (unsigned frame = 0; frame < kFramesPerBlock; ++frame) count += Has(frame) ? 1 : 0;
    return count;
}

bool FrameMap::FromFif(const uint8_t* fif, size_t size, FrameMap& map) {
    if (fif == nullptr || size != kOctets) return false;
    for (size_t i = 0; i < kOctets; ++i) map.m_bits[i] = fif[i];
    return true;
}

std::string FrameMap::Describe() const {
    std::string ranges;
    for (unsigned frame = 0; frame < kFramesPerBlock; ++frame) {
        if (!Has(frame)) continue;
        unsigned last = frame;
        while (last + 1 < kFramesPerBlock && Has(last + 1)) ++last;
        if (!ranges.empty()) ranges += ", ";
        ranges += std::to_string(frame) + (last > frame ? "-" + std::to_string(last) : "");
        frame = last;
    }
    const std::string count = std::to_string(Count()) + " of " + std::to_string(kFramesPerBlock);
    return ranges.empty() ? "no frames (0 of " + std::to_string(kFramesPerBlock) + ")"
                          : "frames " + ranges + " (" + count + ")";
}

std::vector<uint8_t> BuildCtcFif(const SignallingRate& rate) { return {0, RateOctet(rate)}; }

bool ParseCtcFif(const uint8_t* fif, size_t size, SignallingRate& rate) {
    return fif != nullptr && size >= kCtcFifSize && RateOfOctet(fif[1], rate);
}

}  // namespace Fax::T30
