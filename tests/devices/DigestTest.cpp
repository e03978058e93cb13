// MD5 against RFC 1321's test suite, digest responses against RFC 2617's example and
// hashes worked out here by MD5 of the pieces, challenges read and refused.
#include <gtest/gtest.h>

#include <string>

#include "devices/sip/Digest.h"

namespace {

using namespace Devices::Sip;

std::string Md5Hex(const std::string& text, size_t piece = 0) {
    Md5 md5;
    if (piece == 0) piece = text.size() ? text.size() : 1;
    for (size_t at = 0; at < text.size(); at += piece) {
        md5.Update(text.data() + at, static_cast<unsigned long>(std::min(piece, text.size() - at)));
    }
    unsigned char digest[kMd5Size];
    md5.Finish(digest);
    char hex[2 * kMd5Size];
    TextWriter out(hex, sizeof hex);
    out.Hex(digest, kMd5Size);
    return std::string(hex, sizeof hex);
}

TEST(Md5, MatchesTheSuiteOfRfc1321InAnyPieces) {
    const struct {
        std::string text;
        const char* digest;
    } suite[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    for (const auto& vector : suite) {
        for (size_t piece : {size_t(0), size_t(1), size_t(7), size_t(63)}) {
            EXPECT_EQ(Md5Hex(vector.text, piece), vector.digest) << vector.text << " in pieces of " << piece;
        }
    }
}

DigestChallenge Challenge(const std::string& text) {
    DigestChallenge challenge;
    EXPECT_EQ(ParseDigestChallenge(Text{text.data(), static_cast<unsigned long>(text.size())}, &challenge),
              DigestProblem::None)
        << text;
    return challenge;
}

DigestAnswer Answer(const char* method, const char* uri) {
    DigestAnswer answer;
    answer.user = TextOf("Mufasa");
    answer.password = TextOf("Circle Of Life");
    answer.method = TextOf(method);
    answer.uri = TextOf(uri);
    answer.clientNonce = TextOf("0a4f113b");
    answer.nonceCount = 1;
    return answer;
}

std::string Response(const DigestChallenge& challenge, const DigestAnswer& answer) {
    char hex[kDigestHexSize + 1];
    DigestResponse(challenge, answer, hex);
    return hex;
}

const char kRfc2617Challenge[] =
    "Digest realm=\"testrealm@host.com\", qop=\"auth,auth-int\", nonce=\"dcd98b7102dd2f0e8b11d0f600bfb0c093\", "
    "opaque=\"5ccc069c403ebaf9f0171e9517f40e41\"";

TEST(Digest, AnswersRfc2617sExample) {
    const DigestChallenge challenge = Challenge(kRfc2617Challenge);
    EXPECT_STREQ(challenge.realm, "testrealm@host.com");
    EXPECT_TRUE(challenge.qopAuth);
    EXPECT_TRUE(challenge.hasOpaque);
    EXPECT_EQ(Response(challenge, Answer("GET", "/dir/index.html")), "6629fae49393a05397450978507c4ef1");

    char buffer[512];
    TextWriter out(buffer, sizeof buffer);
    WriteDigestCredentials(challenge, Answer("GET", "/dir/index.html"), out);
    const std::string written(buffer, out.Length());
    for (const char* part : {"Digest username=\"Mufasa\"", "realm=\"testrealm@host.com\"", "uri=\"/dir/index.html\"",
                             "response=\"6629fae49393a05397450978507c4ef1\"", "qop=auth", "nc=00000001",
                             "cnonce=\"0a4f113b\"", "opaque=\"5ccc069c403ebaf9f0171e9517f40e41\""}) {
        EXPECT_NE(written.find(part), std::string::npos) << part << " in " << written;
    }
}

TEST(Digest, AnswersWithoutQopAndWithMd5Sess) {
    // Without qop (RFC 2069 form): MD5(HA1:nonce:HA2); MD5-sess: HA1 = MD5(MD5(A1):nonce:cnonce).
    const std::string nonce = "abc";
    const std::string ha1 = Md5Hex("Mufasa:r:Circle Of Life");
    const std::string ha2 = Md5Hex("REGISTER:sip:127.0.0.1");
    EXPECT_EQ(
        Response(Challenge("Digest realm=\"r\", nonce=\"abc\", algorithm=MD5"), Answer("REGISTER", "sip:127.0.0.1")),
        Md5Hex(ha1 + ":" + nonce + ":" + ha2));
    const std::string sessionHa1 = Md5Hex(ha1 + ":" + nonce + ":0a4f113b");
    EXPECT_EQ(Response(Challenge("Digest realm=r,nonce=abc,algorithm=MD5-sess,qop=auth"),
                       Answer("REGISTER", "sip:127.0.0.1")),
              Md5Hex(sessionHa1 + ":" + nonce + ":00000001:0a4f113b:auth:" + ha2));
}

TEST(Digest, RefusesChallengesItCannotAnswer) {
    const struct {
        std::string text;
        DigestProblem problem;
    } cases[] = {
        {"Basic realm=\"r\"", DigestProblem::NotDigest},
        {"Digest", DigestProblem::Missing},
        {"Digest realm=\"r\"", DigestProblem::Missing},
        {"Digest realm=\"r\", nonce", DigestProblem::Syntax},
        {"Digest realm=\"r, nonce=n", DigestProblem::Syntax},
        {"Digest realm=\"r\" nonce=\"n\"", DigestProblem::Syntax},
        {"Digest realm=\"r\", nonce=\"n\", algorithm=SHA-256", DigestProblem::Algorithm},
        {"Digest realm=\"r\", nonce=\"n\", qop=\"auth-int\"", DigestProblem::Qop},
        {"Digest realm=\"" + std::string(kMaxDigestField, 'r') + "\", nonce=n", DigestProblem::TooLong},
    };
    for (const auto& c : cases) {
        DigestChallenge challenge;
        EXPECT_EQ(ParseDigestChallenge(Text{c.text.data(), static_cast<unsigned long>(c.text.size())}, &challenge),
                  c.problem)
            << c.text;
        EXPECT_STRNE(DescribeDigestProblem(c.problem), "");
    }
}

}  // namespace
