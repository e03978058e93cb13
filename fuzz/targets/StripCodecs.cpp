// TIFF strips as a file brings them: LZW and Deflate data decoded to the bytes a strip should
// hold. The first input byte picks the decoder and how much the strip is to hold. Oracles: no
// decoder gives more than was wanted; it says whole exactly when it gave that much; asked for
// fewer bytes, it gives the same bytes up to there.
#include <cstdint>
#include <vector>

#include "fax/page/TiffDeflate.h"
#include "fax/page/TiffLzw.h"
#include "fuzz/targets/FuzzCheck.h"

using namespace Fax;

namespace {

constexpr size_t kMostWanted = 1u << 20;

using Decoder = bool (*)(const uint8_t*, size_t, size_t, std::vector<uint8_t>&);

void Check(Decoder decode, const uint8_t* data, size_t size, size_t wanted) {
    std::vector<uint8_t> out;
    const bool whole = decode(data, size, wanted, out);
    FUZZ_CHECK(out.size() <= wanted, "a strip never holds more than wanted");
    FUZZ_CHECK(whole == (out.size() == wanted), "whole exactly when the strip is full");
    std::vector<uint8_t> part;
    decode(data, size, wanted / 2, part);
    FUZZ_CHECK(part.size() <= out.size() && std::equal(part.begin(), part.end(), out.begin()),
               "a shorter strip is the start of the longer one");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const Decoder decode = (data[0] & 1) ? static_cast<Decoder>(InflateZlib) : static_cast<Decoder>(DecodeLzw);
    const size_t wanted = (static_cast<size_t>(data[0] >> 1) * 8191) % kMostWanted;
    Check(decode, data + 1, size - 1, wanted);
    return 0;
}
