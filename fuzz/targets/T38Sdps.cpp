// Session descriptions in offers and answers of peers. Oracles: a description is refused
// with a sentence or taken with its streams bounded and addressed; an offer of T.38 is
// answered with a description that is taken again, stream for stream, with the answered
// terms.
#include <string>

#include "devices/sip/T38Sdp.h"
#include "fuzz/targets/FuzzCheck.h"

using namespace Devices;
using namespace Devices::Sip;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static SessionDescription offer, back;
    const Text text{reinterpret_cast<const char*>(data), static_cast<unsigned long>(size)};
    const SdpProblem problem = ParseSdp(text, &offer);
    if (problem != SdpProblem::None) {
        FUZZ_CHECK(*DescribeSdpProblem(problem) != 0, "a refusal has a sentence");
        return 0;
    }
    FUZZ_CHECK(offer.mediaCount <= kMaxSdpMedia, "streams are bounded");
    for (unsigned long i = 0; i < offer.mediaCount; ++i) {
        FUZZ_CHECK(offer.media[i].port == 0 || offer.media[i].address[0] != 0, "a stream in use has an address");
    }
    const long t38 = offer.T38Index();
    T38Attributes ours;
    ours.version = 3;
    ours.maxBuffer = 8000;
    ours.maxDatagram = 1400;
    const T38Attributes answer = AnswerT38(offer.t38, ours, false);
    FUZZ_CHECK(answer.version <= offer.t38.version && answer.maxBitRate <= offer.t38.maxBitRate, "lower terms");
    char buffer[8192];
    TextWriter out(buffer, sizeof buffer);
    SdpOrigin origin;
    origin.sessionId = 1;
    origin.version = 1;
    origin.address = TextOf("127.0.0.1");
    WriteT38Answer(origin, offer, t38, 4000, answer, out);
    FUZZ_CHECK(!out.Overflowed(), "an answer fits its room");
    FUZZ_CHECK(ParseSdp(out.Written(), &back) == SdpProblem::None, "the answer is taken");
    FUZZ_CHECK(back.mediaCount == offer.mediaCount && back.T38Index() == t38, "stream for stream");
    if (t38 >= 0) {
        FUZZ_CHECK(back.t38.version == answer.version && back.t38.maxBitRate == answer.maxBitRate &&
                       back.t38.rateManagement == answer.rateManagement &&
                       back.t38.errorCorrection == answer.errorCorrection && back.t38.maxDatagram == answer.maxDatagram,
                   "the answered terms read back");
    }
    return 0;
}
