// SIP messages as received: what is taken (compact names, folding, Content-Length, the
// fields a user agent reads) and what is refused, each with its reason.
#include <gtest/gtest.h>

#include <string>

#include "devices/sip/SipFields.h"
#include "devices/sip/SipMessage.h"

namespace {

using namespace Devices::Sip;

std::string Str(Text text) { return text.Present() ? std::string(text.data, text.length) : std::string("<absent>"); }

SipProblem ParseInto(SipMessage& message, const std::string& text) {
    return message.Parse(reinterpret_cast<const unsigned char*>(text.data()), static_cast<unsigned long>(text.size()));
}

const char kInvite[] =
    "INVITE sip:5551212@127.0.0.1:5070 SIP/2.0\r\n"
    "Via: SIP/2.0/UDP 127.0.0.1:5061;branch=z9hG4bK776asdhds;rport\r\n"
    "Max-Forwards: 70\r\n"
    "To: <sip:5551212@127.0.0.1>\r\n"
    "From: \"Fax; one\" <sip:fax@127.0.0.1;transport=udp>;tag=1928301774\r\n"
    "Call-ID: a84b4c76e66710@pc33\r\n"
    "CSeq: 314159 INVITE\r\n"
    "Contact: <sip:fax@127.0.0.1:5061>\r\n"
    "Content-Type: application/sdp\r\n"
    "Content-Length: 4\r\n"
    "\r\n"
    "v=0\nextra";

TEST(SipMessage, TakesARequestAndItsFields) {
    SipMessage message;
    ASSERT_EQ(ParseInto(message, kInvite), SipProblem::None);
    EXPECT_TRUE(message.IsRequest());
    EXPECT_EQ(Str(message.Method()), "INVITE");
    EXPECT_EQ(Str(message.RequestUri()), "sip:5551212@127.0.0.1:5070");
    EXPECT_EQ(message.CSeqNumber(), 314159u);
    EXPECT_EQ(Str(message.CSeqMethod()), "INVITE");
    EXPECT_EQ(Str(message.CallId()), "a84b4c76e66710@pc33");
    EXPECT_EQ(Str(message.Body()), "v=0\n");  // Content-Length bytes, the rest ignored
    const Text from = message.Header(HeaderName::From);
    EXPECT_EQ(Str(HeaderParameter(from, "tag")), "1928301774");
    EXPECT_EQ(Str(HeaderParameter(from, "transport")), "<absent>");  // inside the brackets
    EXPECT_EQ(Str(AddressUri(from)), "sip:fax@127.0.0.1;transport=udp");
    const Text via = message.Header(HeaderName::Via);
    EXPECT_EQ(Str(HeaderParameter(via, "branch")), "z9hG4bK776asdhds");
    EXPECT_EQ(Str(HeaderParameter(via, "rport")), "");
    Text host;
    unsigned long port = 0;
    ASSERT_TRUE(ParseViaSentBy(via, &host, &port));
    EXPECT_EQ(Str(host), "127.0.0.1");
    EXPECT_EQ(port, 5061u);
}

TEST(SipMessage, TakesCompactNamesFoldingAndAResponse) {
    const std::string text =
        "\r\nSIP/2.0 401 Unauthorized\r\n"
        "v: SIP/2.0/UDP 127.0.0.1:5061;branch=z9hG4bKa\r\n"
        "v: SIP/2.0/UDP 10.0.0.1;branch=z9hG4bKb\r\n"
        "f: <sip:fax@h>;tag=x\r\n"
        "t: <sip:b@h>\r\n"
        "i: abc\r\n"
        "CSeq: 2 REGISTER\r\n"
        "WWW-Authenticate: Digest realm=\"r\",\r\n"
        "   nonce=\"n\"\r\n"
        "l: 0\r\n\r\n";
    SipMessage message;
    ASSERT_EQ(ParseInto(message, text), SipProblem::None);
    EXPECT_FALSE(message.IsRequest());
    EXPECT_EQ(message.StatusCode(), 401u);
    EXPECT_EQ(Str(message.Reason()), "Unauthorized");
    EXPECT_EQ(message.CountOf(HeaderName::Via), 2u);
    EXPECT_EQ(Str(message.Header(HeaderName::Via, 1)), "SIP/2.0/UDP 10.0.0.1;branch=z9hG4bKb");
    EXPECT_EQ(Str(message.Header(HeaderName::WwwAuthenticate)), "Digest realm=\"r\", nonce=\"n\"");
    EXPECT_EQ(Str(message.CSeqMethod()), "REGISTER");
    EXPECT_EQ(Str(message.Body()), "");
}

struct Refusal {
    const char* what;
    std::string text;
    SipProblem problem;
};

std::string WithHeaders(const std::string& startLine, const std::string& extra, const std::string& body = "") {
    return startLine +
           "\r\nVia: SIP/2.0/UDP h;branch=z9hG4bKx\r\nTo: <sip:a@h>\r\nFrom: <sip:b@h>;tag=1\r\n"
           "Call-ID: c\r\n" +
           extra + "\r\n" + body;
}

TEST(SipMessage, RefusesWhatIsNotSipWithItsReason) {
    const std::string okLine = "OPTIONS sip:a@h SIP/2.0";
    const std::string cseq = "CSeq: 1 OPTIONS\r\n";
    std::string manyHeaders;
    for (unsigned long i = 0; i <= kMaxSipHeaders; ++i) manyHeaders += "X-H: 1\r\n";
    const Refusal cases[] = {
        {"empty", "", SipProblem::Empty},
        {"line ends only", "\r\n\r\n", SipProblem::Empty},
        {"too large", std::string(kMaxSipMessage + 1, 'a'), SipProblem::TooLarge},
        {"one word", WithHeaders("HELLO", cseq), SipProblem::StartLine},
        {"method not a token", WithHeaders("OPT(IONS sip:a@h SIP/2.0", cseq), SipProblem::StartLine},
        {"http", WithHeaders("OPTIONS sip:a@h HTTP/1.1", cseq), SipProblem::Version},
        {"status 99", WithHeaders("SIP/2.0 099 Low", cseq), SipProblem::StatusCode},
        {"status 700", WithHeaders("SIP/2.0 700 High", cseq), SipProblem::StatusCode},
        {"status text", WithHeaders("SIP/2.0 2x0 OK", cseq), SipProblem::StatusCode},
        {"no colon", WithHeaders(okLine, cseq + "Broken header\r\n"), SipProblem::HeaderLine},
        {"space in name", WithHeaders(okLine, cseq + "Bad Name: 1\r\n"), SipProblem::HeaderLine},
        {"nul in value", WithHeaders(okLine, cseq + std::string("X-A: a\0b\r\n", 10)), SipProblem::HeaderLine},
        {"fold first", okLine + "\r\n  folded\r\n\r\n", SipProblem::Folding},
        {"many headers", WithHeaders(okLine, cseq + manyHeaders), SipProblem::TooManyHeaders},
        {"length past end", WithHeaders(okLine, cseq + "Content-Length: 10\r\n", "abc"), SipProblem::ContentLength},
        {"length not a number", WithHeaders(okLine, cseq + "Content-Length: 1a\r\n", "abc"), SipProblem::ContentLength},
        {"two lengths", WithHeaders(okLine, cseq + "l: 1\r\nContent-Length: 2\r\n", "abc"), SipProblem::ContentLength},
        {"no cseq", WithHeaders(okLine, ""), SipProblem::MissingHeader},
        {"empty call-id", okLine + "\r\nv: SIP/2.0/UDP h\r\nt: <sip:a@h>\r\nf: <sip:b@h>\r\ni:\r\n" + cseq + "\r\n",
         SipProblem::MissingHeader},
        {"cseq method differs", WithHeaders(okLine, "CSeq: 1 INVITE\r\n"), SipProblem::CSeq},
        {"cseq too large", WithHeaders(okLine, "CSeq: 2147483648 OPTIONS\r\n"), SipProblem::CSeq},
        {"cseq no method", WithHeaders(okLine, "CSeq: 7\r\n"), SipProblem::CSeq},
    };
    for (const Refusal& refusal : cases) {
        SipMessage message;
        EXPECT_EQ(ParseInto(message, refusal.text), refusal.problem) << refusal.what;
        if (refusal.problem != SipProblem::None) {
            EXPECT_EQ(message.HeaderCount(), 0u) << refusal.what;
            EXPECT_STRNE(DescribeSipProblem(refusal.problem), "") << refusal.what;
        }
    }
}

TEST(SipMessage, ReadsSipUris) {
    struct UriCase {
        const char* uri;
        bool good;
        const char* user;
        const char* host;
        unsigned long port;
    };
    const UriCase cases[] = {
        {"sip:5551212@127.0.0.1:5070", true, "5551212", "127.0.0.1", 5070},
        {"SIPS:fax:secret@example.org;transport=udp", true, "fax", "example.org", 0},
        {"sip:[::1]:5060", true, "", "::1", 5060},
        {"sip:host", true, "", "host", 0},
        {"sip:a@h:0", false, "", "", 0},
        {"sip:a@h:65536", false, "", "", 0},
        {"sip:a@", false, "", "", 0},
        {"sip:a@[::1", false, "", "", 0},
        {"tel:+15551212", false, "", "", 0},
    };
    for (const UriCase& c : cases) {
        SipUri uri;
        ASSERT_EQ(ParseSipUri(TextOf(c.uri), &uri), c.good) << c.uri;
        if (!c.good) continue;
        EXPECT_EQ(Str(uri.user), c.user) << c.uri;
        EXPECT_EQ(Str(uri.host), c.host) << c.uri;
        EXPECT_EQ(uri.port, c.port) << c.uri;
    }
}

}  // namespace
