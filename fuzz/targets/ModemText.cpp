// What a modem (or a network modem server) sends back: result lines, and data and frames
// under DLE transparency. Oracles: the decoder gives the same bytes and stops at the same
// place however the stream is cut into reads; stuffed data decodes to itself.
#include <string>
#include <vector>

#include "fax/modem/DleCoding.h"
#include "fax/modem/ResultCode.h"
#include "fuzz/targets/FuzzCheck.h"

using namespace Fax;

namespace {

struct Decoded {
    std::vector<uint8_t> bytes;
    size_t taken = 0;
    bool ended = false;
};

Decoded DecodeInPieces(const uint8_t* data, const std::vector<size_t>& pieces) {
    Decoded decoded;
    DleDecoder decoder;
    size_t at = 0;
    for (size_t piece : pieces) {
        const size_t took = decoder.Feed(data + at, piece, decoded.bytes);
        FUZZ_CHECK(took <= piece, "the decoder takes at most what it was given");
        decoded.taken += took;
        at += piece;
        if (decoder.Ended()) break;
        FUZZ_CHECK(took == piece, "the decoder takes everything until the block ends");
    }
    decoded.ended = decoder.Ended();
    return decoded;
}

void CheckResultLines(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    size_t start = 0;
    for (size_t end; (end = text.find('\n', start)) != std::string::npos || start < text.size(); start = end + 1) {
        if (end == std::string::npos) end = text.size();
        ModemResult result = ModemResult::Ok;
        if (ParseResultLine(text.substr(start, end - start), result)) {
            FUZZ_CHECK(ResultName(result) != nullptr, "every result has a name");
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CheckResultLines(data, size);
    const Decoded whole = DecodeInPieces(data, {size});
    const Decoded cut = DecodeInPieces(data, FuzzSupport::Cuts(size, FuzzSupport::SeedOf(data, size)));
    FUZZ_CHECK(whole.bytes == cut.bytes && whole.taken == cut.taken && whole.ended == cut.ended,
               "DLE decoding is the same however the stream is cut");
    std::vector<uint8_t> stuffed;
    AppendDleStuffed(stuffed, data, size);
    AppendDleEtx(stuffed);
    const Decoded back = DecodeInPieces(stuffed.data(), {stuffed.size()});
    FUZZ_CHECK(back.ended && back.taken == stuffed.size() && back.bytes == std::vector<uint8_t>(data, data + size),
               "stuffed data with DLE ETX decodes to itself");
    return 0;
}
