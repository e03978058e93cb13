// WWW-Authenticate and Proxy-Authenticate values of registrars and proxies. Oracles: a
// challenge is refused with a sentence or taken with its fields bounded; the credentials
// written for it are the same list syntax and give back its realm and nonce.
#include <cstring>

#include "devices/sip/Digest.h"
#include "fuzz/targets/FuzzCheck.h"

using namespace Devices::Sip;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const Text text{reinterpret_cast<const char*>(data), static_cast<unsigned long>(size)};
    DigestChallenge challenge, echoed;
    const DigestProblem problem = ParseDigestChallenge(text, &challenge);
    if (problem != DigestProblem::None) {
        FUZZ_CHECK(*DescribeDigestProblem(problem) != 0, "a refusal has a sentence");
        return 0;
    }
    FUZZ_CHECK(memchr(challenge.realm, 0, kMaxDigestField) && memchr(challenge.nonce, 0, kMaxDigestField) &&
                   memchr(challenge.opaque, 0, kMaxDigestField),
               "fields are terminated in their room");
    DigestAnswer answer;
    answer.user = TextOf("fax \"one\"");
    answer.password = TextOf("secret");
    answer.method = TextOf("INVITE");
    answer.uri = TextOf("sip:5551212@127.0.0.1");
    answer.clientNonce = TextOf("0a4f113b");
    char buffer[2048];
    TextWriter out(buffer, sizeof buffer);
    WriteDigestCredentials(challenge, answer, out);
    FUZZ_CHECK(!out.Overflowed(), "credentials fit their room");
    FUZZ_CHECK(ParseDigestChallenge(out.Written(), &echoed) == DigestProblem::None &&
                   strcmp(echoed.realm, challenge.realm) == 0 && strcmp(echoed.nonce, challenge.nonce) == 0 &&
                   echoed.qopAuth == challenge.qopAuth,
               "the credentials give back the challenge's realm and nonce");
    return 0;
}
