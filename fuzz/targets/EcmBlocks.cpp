// Page data in error correction mode as a remote machine's modem delivers it after +FRM: a bit
// stream of HDLC frames, deframed and taken into a block as the receiver takes it. Oracles:
// the same frames however the stream is cut into reads; every frame found, framed again and
// deframed, is itself; the block's missing frames and the frames it holds add up, and a map
// of them survives its field.
#include <vector>

#include "fax/ecm/HdlcFraming.h"
#include "fax/ecm/PartialPages.h"
#include "fax/t30/EcmFields.h"
#include "fax/t30/FaxParameters.h"
#include "fuzz/targets/FuzzCheck.h"

using namespace Fax;

namespace {

constexpr size_t kLongestFrame = 4 + T30::kEcmFrameOctets + 2;
using Frames = std::vector<std::vector<uint8_t>>;

Frames Deframe(const uint8_t* data, const std::vector<size_t>& pieces) {
    Ecm::HdlcDecoder decoder(kLongestFrame);
    Frames frames;
    size_t at = 0;
    for (size_t piece : pieces) {
        decoder.Feed(data + at, piece, frames);
        at += piece;
    }
    return frames;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const Frames whole = Deframe(data, {size});
    FUZZ_CHECK(Deframe(data, FuzzSupport::Cuts(size, FuzzSupport::SeedOf(data, size))) == whole,
               "the same frames however the stream is cut");
    Ecm::BlockAssembly block(T30::kEcmFrameOctets);
    for (const std::vector<uint8_t>& octets : whole) {
        FUZZ_CHECK(octets.size() + 2 <= kLongestFrame, "no frame longer than the decoder's bound");
        Ecm::HdlcEncoder encoder;
        encoder.Flags(1);
        encoder.Frame(octets.data(), octets.size());
        const std::vector<uint8_t> again = encoder.Finish();
        FUZZ_CHECK(Deframe(again.data(), {again.size()}) == Frames{octets}, "a frame framed again is itself");
        block.Take(T30::Frame{octets});
    }
    const T30::FrameMap missing = block.Missing(T30::kFramesPerBlock);
    FUZZ_CHECK(missing.Count() + block.Received() == T30::kFramesPerBlock, "missing and held frames add up");
    T30::FrameMap back;
    const std::vector<uint8_t> fif = missing.Fif();
    FUZZ_CHECK(T30::FrameMap::FromFif(fif.data(), fif.size(), back) && back.Fif() == fif,
               "a frame map survives its field");
    missing.Describe();
    std::vector<uint8_t> page;
    block.AppendTo(page, T30::kFramesPerBlock);
    FUZZ_CHECK(page.size() <= static_cast<size_t>(block.Received()) * T30::kEcmFrameOctets,
               "a page no larger than its frames");
    return 0;
}
