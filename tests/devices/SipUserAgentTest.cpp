// The user agent's protocol over a scripted network: what it sends, when it sends it again,
// and what each answer or request of the far end makes of the call. The far end's messages
// are written here from the requests as RFC 3261 says a peer answers them.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "devices/sip/SipFields.h"
#include "devices/sip/SipUserAgent.h"

namespace {

using namespace Devices;
using namespace Devices::Sip;

const unsigned long kLocalIp = 0x7F000001, kServerIp = 0x7F000002, kMediaIp = 0x7F000003;
const unsigned short kLocalPort = 5062, kServerPort = 5070;

struct Sent {
    std::string text;
    T38Address to;
    unsigned long at;
};

// A network of datagrams kept in order, a clock moved by the test, and a counting random.
class ScriptedNetwork : public SipSystem {
public:
    bool SendTo(const T38Address& to, const char* bytes, unsigned long length) override {
        sent.push_back({std::string(bytes, length), to, now});
        return true;
    }
    long ReceiveFrom(unsigned char*, unsigned long, T38Address*, unsigned long) override { return 0; }
    T38Address LocalAddress() override {
        T38Address local;
        local.ipv4 = kLocalIp;
        local.port = kLocalPort;
        return local;
    }
    bool Resolve(Text host, T38Address* address) override { return ParseIpv4(host, address); }
    unsigned long NowMs() override { return now; }
    unsigned long Random() override { return ++random * 2654435761u; }

    unsigned long now = 1000;
    unsigned long random = 0;
    std::vector<Sent> sent;
};

std::string HeaderOf(const std::string& message, const std::string& name) {
    SipMessage parsed;
    if (parsed.Parse(reinterpret_cast<const unsigned char*>(message.data()),
                     static_cast<unsigned long>(message.size())) != SipProblem::None) {
        return "<not SIP>";
    }
    for (unsigned long i = 0; i < parsed.HeaderCount(); ++i) {
        const SipHeader& header = parsed.HeaderAt(i);
        if (SameIgnoringCase(header.rawName, name.c_str())) return std::string(header.value.data, header.value.length);
    }
    return "";
}

std::string StartLine(const std::string& message) { return message.substr(0, message.find("\r\n")); }

std::string BodyOf(const std::string& message) {
    const size_t at = message.find("\r\n\r\n");
    return at == std::string::npos ? "" : message.substr(at + 4);
}

std::string Param(const std::string& value, const char* name) {
    const Text found = HeaderParameter(Text{value.data(), static_cast<unsigned long>(value.size())}, name);
    return found.Present() ? std::string(found.data, found.length) : "<absent>";
}

std::string T38Description(unsigned short port, const std::string& extra = "") {
    return "v=0\r\no=- 5 5 IN IP4 127.0.0.3\r\ns=-\r\nc=IN IP4 127.0.0.3\r\nt=0 0\r\n" + extra + "m=image " +
           std::to_string(port) +
           " udptl t38\r\na=T38FaxVersion:0\r\na=T38MaxBitRate:9600\r\na=T38FaxRateManagement:transferredTCF\r\n"
           "a=T38FaxMaxDatagram:300\r\na=T38FaxUdpEC:t38UDPRedundancy\r\n";
}

const char kAudioDescription[] =
    "v=0\r\no=- 5 5 IN IP4 127.0.0.3\r\ns=-\r\nc=IN IP4 127.0.0.3\r\nt=0 0\r\nm=audio 6000 RTP/AVP 0 8\r\n";

// The far end's answer to request: its Via, From, To (tagged), Call-ID and CSeq.
std::string Answer(const std::string& request, int code, const std::string& reason, const std::string& extra = "",
                   const std::string& body = "") {
    std::string to = HeaderOf(request, "To");
    if (Param(to, "tag") == "<absent>" && code > 100) to += ";tag=far1";
    std::string text = "SIP/2.0 " + std::to_string(code) + " " + reason + "\r\nVia: " + HeaderOf(request, "Via") +
                       "\r\nFrom: " + HeaderOf(request, "From") + "\r\nTo: " + to +
                       "\r\nCall-ID: " + HeaderOf(request, "Call-ID") + "\r\nCSeq: " + HeaderOf(request, "CSeq") +
                       "\r\n" + extra;
    if (!body.empty()) text += "Content-Type: application/sdp\r\n";
    return text + "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

struct Call {
    std::string callId = "call-1@127.0.0.2";
    std::string from = "<sip:caller@127.0.0.2>;tag=caller1";
    std::string to = "<sip:fax@127.0.0.1>";
    unsigned long cseq = 10;
};

// A request of the far end; branch tells transactions apart.
std::string Request(const Call& call, const std::string& method, const std::string& branch,
                    const std::string& body = "", const std::string& toTag = "", unsigned long cseq = 0) {
    std::string text = method + " sip:fax@127.0.0.1:5062 SIP/2.0\r\nVia: SIP/2.0/UDP 127.0.0.2:5070;branch=z9hG4bK" +
                       branch + "\r\nFrom: " + call.from + "\r\nTo: " + call.to +
                       (toTag.empty() ? "" : ";tag=" + toTag) + "\r\nCall-ID: " + call.callId +
                       "\r\nCSeq: " + std::to_string(cseq ? cseq : call.cseq) + " " + method +
                       "\r\nContact: <sip:caller@127.0.0.2:5070>\r\nMax-Forwards: 70\r\n";
    if (!body.empty()) text += "Content-Type: application/sdp\r\n";
    return text + "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

class SipUserAgentTest : public ::testing::Test {
protected:
    SipUserAgentTest() {
        CopyText(TextOf("127.0.0.2"), account.domain, sizeof account.domain);
        account.serverPort = kServerPort;
        media.localPort = 4000;
        media.settings.version = 2;
        media.settings.maxDatagram = 500;
    }

    SipUserAgent& Agent() {
        if (!agent) {
            agent.reset(new SipUserAgent(network, account));
            EXPECT_TRUE(agent->Start());
        }
        return *agent;
    }

    void Deliver(const std::string& text) {
        T38Address from;
        from.ipv4 = kServerIp;
        from.port = kServerPort;
        Agent().Receive(reinterpret_cast<const unsigned char*>(text.data()), static_cast<unsigned long>(text.size()),
                        from);
    }

    void Advance(unsigned long ms) {
        // In steps no longer than the agent's next timer, as a driver waits.
        const unsigned long until = network.now + ms;
        while (network.now != until) {
            unsigned long step = Agent().MsUntilDue();
            if (step == 0) step = 1;
            if (step > until - network.now) step = until - network.now;
            network.now += step;
            Agent().RunTimers();
        }
    }

    const std::string& Last() { return network.sent.back().text; }

    std::string Dial() {
        EXPECT_TRUE(Agent().Dial("5551212", media));
        EXPECT_EQ(Agent().Phase(), CallPhase::Calling);
        return Last();
    }

    void Connect() {
        const std::string invite = Dial();
        Deliver(Answer(invite, 180, "Ringing"));
        Deliver(Answer(invite, 200, "OK", "Contact: <sip:far@127.0.0.2:5070>\r\n", T38Description(7000)));
        ASSERT_EQ(Agent().Phase(), CallPhase::Connected);
    }

    std::string TakeIncoming(const Call& call, const std::string& body) {
        Deliver(Request(call, "INVITE", "in1", body));
        return Last();
    }

    SipAccount account;
    T38Endpoint media;
    ScriptedNetwork network;
    std::unique_ptr<SipUserAgent> agent;
};

TEST_F(SipUserAgentTest, DialsWithAnOfferOfT38AndAcknowledgesTheAnswer) {
    const std::string invite = Dial();
    EXPECT_EQ(StartLine(invite), "INVITE sip:5551212@127.0.0.2:5070 SIP/2.0");
    EXPECT_EQ(network.sent.back().to.ipv4, kServerIp);
    EXPECT_EQ(network.sent.back().to.port, kServerPort);
    EXPECT_EQ(Param(HeaderOf(invite, "Via"), "branch").substr(0, 7), "z9hG4bK");
    EXPECT_EQ(HeaderOf(invite, "Contact"), "<sip:fax@127.0.0.1:5062>");
    SessionDescription offer;
    const std::string body = BodyOf(invite);
    ASSERT_EQ(ParseSdp(Text{body.data(), static_cast<unsigned long>(body.size())}, &offer), SdpProblem::None) << body;
    ASSERT_EQ(offer.T38Index(), 0);
    EXPECT_EQ(offer.media[0].port, 4000u);
    EXPECT_STREQ(offer.media[0].address, "127.0.0.1");
    EXPECT_EQ(offer.t38.version, 2u);
    EXPECT_EQ(offer.t38.maxDatagram, 500u);

    Deliver(Answer(invite, 100, "Trying"));
    Deliver(Answer(invite, 183, "Session Progress"));
    EXPECT_EQ(Agent().Phase(), CallPhase::Ringing);
    const size_t before = network.sent.size();
    Advance(5000);
    EXPECT_EQ(network.sent.size(), before) << "a provisional answer ends the INVITE's sending again";
    Deliver(Answer(invite, 200, "OK", "Contact: <sip:far@127.0.0.9:5099>\r\n", T38Description(7000)));
    ASSERT_EQ(Agent().Phase(), CallPhase::Connected) << Agent().LastProblem();
    EXPECT_EQ(Agent().Outcome(), CallResult::Connected);
    EXPECT_EQ(Agent().Media().remote.ipv4, kMediaIp);
    EXPECT_EQ(Agent().Media().remote.port, 7000);
    EXPECT_EQ(Agent().Media().settings.version, 0u);
    EXPECT_EQ(Agent().Media().settings.maxBitRate, 9600u);
    EXPECT_EQ(Agent().Media().settings.maxDatagram, 300u);
    const std::string ack = Last();
    EXPECT_EQ(StartLine(ack), "ACK sip:far@127.0.0.9:5099 SIP/2.0");
    EXPECT_EQ(network.sent.back().to.ipv4, 0x7F000009u);
    EXPECT_NE(Param(HeaderOf(ack, "Via"), "branch"), Param(HeaderOf(invite, "Via"), "branch"));
    EXPECT_EQ(HeaderOf(ack, "CSeq"), "1 ACK");
    // The 2xx again: the same ACK again.
    Deliver(Answer(invite, 200, "OK", "Contact: <sip:far@127.0.0.9:5099>\r\n", T38Description(7000)));
    EXPECT_EQ(Last(), ack);
}

TEST_F(SipUserAgentTest, SendsTheInviteAgainOnTimerAThenGivesUp) {
    Dial();
    Advance(40000);
    std::vector<unsigned long> gaps;
    for (size_t i = 1; i < network.sent.size(); ++i) gaps.push_back(network.sent[i].at - network.sent[i - 1].at);
    // RFC 3261 17.1.1.2: T1, doubling, until 64*T1 after the first.
    const std::vector<unsigned long> expected = {500, 1000, 2000, 4000, 8000, 16000};
    EXPECT_EQ(gaps, expected);
    EXPECT_EQ(Agent().Phase(), CallPhase::Ended);
    EXPECT_EQ(Agent().Outcome(), CallResult::NoAnswer);
}

TEST_F(SipUserAgentTest, FinalRefusalsAreAcknowledgedAndReported) {
    const struct {
        int code;
        CallResult outcome;
    } cases[] = {
        {486, CallResult::Busy},      {600, CallResult::Busy},      {603, CallResult::Busy},
        {408, CallResult::NoAnswer},  {480, CallResult::NoAnswer},  {404, CallResult::NoCarrier},
        {488, CallResult::NoCarrier}, {503, CallResult::NoCarrier}, {302, CallResult::NoCarrier},
        {401, CallResult::Error},  // no password given
    };
    for (const auto& c : cases) {
        agent.reset();
        network.sent.clear();
        const std::string invite = Dial();
        Deliver(
            Answer(invite, c.code, "No", c.code == 401 ? "WWW-Authenticate: Digest realm=\"r\", nonce=\"n\"\r\n" : ""));
        EXPECT_EQ(Agent().Phase(), CallPhase::Ended) << c.code;
        EXPECT_EQ(Agent().Outcome(), c.outcome) << c.code;
        const std::string ack = Last();
        EXPECT_EQ(StartLine(ack), "ACK sip:5551212@127.0.0.2:5070 SIP/2.0") << c.code;
        EXPECT_EQ(Param(HeaderOf(ack, "Via"), "branch"), Param(HeaderOf(invite, "Via"), "branch")) << c.code;
        EXPECT_EQ(Param(HeaderOf(ack, "To"), "tag"), "far1") << c.code;
        EXPECT_STRNE(Agent().LastProblem(), "") << c.code;
    }
}

TEST_F(SipUserAgentTest, AnswersAChallengeOnceWithTheRightDigest) {
    CopyText(TextOf("secret"), account.password, sizeof account.password);
    for (int code : {401, 407}) {
        agent.reset();
        const std::string invite = Dial();
        const std::string header = code == 401 ? "WWW-Authenticate" : "Proxy-Authenticate";
        const std::string challenge =
            header + ": Digest realm=\"127.0.0.2\", nonce=\"abc123\", qop=\"auth\", algorithm=MD5\r\n";
        Deliver(Answer(invite, code, "Unauthorized", challenge));
        const std::string again = Last();
        ASSERT_EQ(StartLine(again).substr(0, 6), "INVITE") << code;
        EXPECT_EQ(HeaderOf(again, "CSeq"), "2 INVITE");
        EXPECT_EQ(HeaderOf(again, "Call-ID"), HeaderOf(invite, "Call-ID"));
        EXPECT_EQ(HeaderOf(again, "From"), HeaderOf(invite, "From"));
        const std::string credentials = HeaderOf(again, code == 401 ? "Authorization" : "Proxy-Authorization");
        ASSERT_FALSE(credentials.empty()) << again;
        // The response worked out again from the credentials' own cnonce.
        DigestChallenge parsed;
        const std::string value = challenge.substr(header.size() + 2, challenge.size() - header.size() - 4);
        ASSERT_EQ(ParseDigestChallenge(Text{value.data(), static_cast<unsigned long>(value.size())}, &parsed),
                  DigestProblem::None);
        DigestChallenge echoed;
        ASSERT_EQ(
            ParseDigestChallenge(Text{credentials.data(), static_cast<unsigned long>(credentials.size())}, &echoed),
            DigestProblem::None);
        const std::string cnonce = Param(";" + credentials.substr(credentials.find("cnonce=")), "cnonce");
        DigestAnswer answer;
        answer.user = TextOf("fax");
        answer.password = TextOf("secret");
        answer.method = TextOf("INVITE");
        answer.uri = TextOf("sip:5551212@127.0.0.2:5070");
        const std::string bare = cnonce.substr(1, cnonce.size() - 2);
        answer.clientNonce = Text{bare.data(), static_cast<unsigned long>(bare.size())};
        char expected[kDigestHexSize + 1];
        DigestResponse(parsed, answer, expected);
        EXPECT_NE(credentials.find(std::string("response=\"") + expected + "\""), std::string::npos) << credentials;
        // Challenged again: the password is wrong.
        Deliver(Answer(again, code, "Unauthorized", challenge));
        EXPECT_EQ(Agent().Phase(), CallPhase::Ended);
        EXPECT_EQ(Agent().Outcome(), CallResult::Error);
    }
}

TEST_F(SipUserAgentTest, HangingUpCancelsARingingCallAndEndsAnAnsweredOne) {
    const std::string invite = Dial();
    Agent().HangUp();  // before any provisional answer: no CANCEL yet
    EXPECT_EQ(StartLine(Last()).substr(0, 6), "INVITE");
    Deliver(Answer(invite, 180, "Ringing"));
    const std::string cancel = Last();
    EXPECT_EQ(StartLine(cancel), "CANCEL sip:5551212@127.0.0.2:5070 SIP/2.0");
    EXPECT_EQ(HeaderOf(cancel, "CSeq"), "1 CANCEL");
    EXPECT_EQ(Param(HeaderOf(cancel, "Via"), "branch"), Param(HeaderOf(invite, "Via"), "branch"));
    EXPECT_EQ(Param(HeaderOf(cancel, "To"), "tag"), "<absent>");
    Deliver(Answer(cancel, 200, "OK"));
    Deliver(Answer(invite, 487, "Request Terminated"));
    EXPECT_EQ(StartLine(Last()).substr(0, 3), "ACK");
    EXPECT_EQ(Agent().Phase(), CallPhase::Ended);

    agent.reset();
    Connect();
    Agent().HangUp();
    const std::string bye = Last();
    EXPECT_EQ(StartLine(bye), "BYE sip:far@127.0.0.2:5070 SIP/2.0");
    EXPECT_EQ(HeaderOf(bye, "CSeq"), "2 BYE");
    EXPECT_EQ(Param(HeaderOf(bye, "To"), "tag"), "far1");
    EXPECT_EQ(Agent().Phase(), CallPhase::Ending);
    Deliver(Answer(bye, 200, "OK"));
    EXPECT_EQ(Agent().Phase(), CallPhase::Ended);
}

TEST_F(SipUserAgentTest, TheFarEndsStrayRequestsLeaveTheInviteItsCourse) {
    // A request of the far end inside a call not yet answered: answered, and the INVITE goes on
    // being sent until its own answer or timer B.
    const struct {
        const char* method;
        const char* answer;
    } strays[] = {{"ACK", nullptr}, {"BYE", "SIP/2.0 200 OK"}, {"INVITE", "SIP/2.0 491 Request Pending"}};
    for (const auto& stray : strays) {
        agent.reset();
        network.sent.clear();
        const std::string invite = Dial();
        Call call;
        call.callId = HeaderOf(invite, "Call-ID");
        const std::string ours = Param(HeaderOf(invite, "From"), "tag");
        Deliver(Request(call, stray.method, "stray", std::string(stray.method) == "INVITE" ? T38Description(7000) : "",
                        ours));
        if (stray.answer) {
            EXPECT_EQ(StartLine(Last()), stray.answer) << stray.method;
        }
        const size_t before = network.sent.size();
        Advance(1000);
        ASSERT_GT(network.sent.size(), before) << stray.method;
        EXPECT_EQ(Last(), invite) << stray.method;
        EXPECT_EQ(Agent().Phase(), CallPhase::Calling) << stray.method;
    }
}

TEST_F(SipUserAgentTest, ACancelledInviteWithoutItsAnswerIsOverAfter64T1) {
    const std::string invite = Dial();
    Deliver(Answer(invite, 180, "Ringing"));
    Agent().HangUp();
    Deliver(Answer(Last(), 200, "OK"));  // the CANCEL's answer; the 487 never comes
    EXPECT_EQ(Agent().Phase(), CallPhase::Ending);
    Advance(kTransactionTimeoutMs - 1);
    EXPECT_EQ(Agent().Phase(), CallPhase::Ending);
    Advance(1);
    EXPECT_EQ(Agent().Phase(), CallPhase::Ended);
}

TEST_F(SipUserAgentTest, AnUnansweredCallIsCancelledAfterItsRingTime) {
    account.ringSeconds = 5;
    const std::string invite = Dial();
    Deliver(Answer(invite, 180, "Ringing"));
    Advance(5000);
    EXPECT_EQ(StartLine(Last()).substr(0, 6), "CANCEL");
    Deliver(Answer(invite, 487, "Request Terminated"));
    EXPECT_EQ(Agent().Phase(), CallPhase::Ended);
    EXPECT_EQ(Agent().Outcome(), CallResult::NoAnswer);
}

TEST_F(SipUserAgentTest, TheFarEndsByeEndsTheCall) {
    Connect();
    Call call;
    call.callId = HeaderOf(network.sent.front().text, "Call-ID");
    call.from = "<sip:5551212@127.0.0.2:5070>;tag=far1";
    call.to = HeaderOf(network.sent.front().text, "From");  // already tagged
    Deliver(Request(call, "BYE", "bye1", "", "", 7));
    EXPECT_EQ(StartLine(Last()), "SIP/2.0 200 OK");
    EXPECT_EQ(HeaderOf(Last(), "CSeq"), "7 BYE");
    EXPECT_EQ(Agent().Phase(), CallPhase::Ended);
    // A BYE of no call of ours.
    call.callId = "other";
    Deliver(Request(call, "BYE", "bye2", "", "", 8));
    EXPECT_EQ(StartLine(Last()), "SIP/2.0 481 Call/Transaction Does Not Exist");
}

TEST_F(SipUserAgentTest, AnswersAnIncomingCallWhenTheApplicationDoes) {
    Call call;
    const std::string ringing = TakeIncoming(call, T38Description(7100, "m=audio 6000 RTP/AVP 0\r\n"));
    EXPECT_EQ(StartLine(ringing), "SIP/2.0 180 Ringing");
    const std::string tag = Param(HeaderOf(ringing, "To"), "tag");
    EXPECT_NE(tag, "<absent>");
    EXPECT_EQ(Agent().Phase(), CallPhase::Incoming);
    // The INVITE again: the 180 again.
    Deliver(Request(call, "INVITE", "in1", T38Description(7100, "m=audio 6000 RTP/AVP 0\r\n")));
    EXPECT_EQ(Last(), ringing);
    // Another caller meanwhile is busy.
    Call other;
    other.callId = "call-2";
    Deliver(Request(other, "INVITE", "in2", T38Description(7200)));
    EXPECT_EQ(StartLine(Last()), "SIP/2.0 486 Busy Here");

    ASSERT_TRUE(Agent().Answer(media));
    const std::string ok = Last();
    EXPECT_EQ(StartLine(ok), "SIP/2.0 200 OK");
    EXPECT_EQ(Param(HeaderOf(ok, "To"), "tag"), tag);
    EXPECT_EQ(HeaderOf(ok, "Contact"), "<sip:fax@127.0.0.1:5062>");
    SessionDescription answer;
    const std::string body = BodyOf(ok);
    ASSERT_EQ(ParseSdp(Text{body.data(), static_cast<unsigned long>(body.size())}, &answer), SdpProblem::None);
    ASSERT_EQ(answer.mediaCount, 2u);
    EXPECT_EQ(answer.media[0].kind, MediaKind::Audio);
    EXPECT_EQ(answer.media[0].port, 0u);  // refused
    ASSERT_EQ(answer.T38Index(), 1);
    EXPECT_EQ(answer.media[1].port, 4000u);
    EXPECT_EQ(answer.t38.version, 0u);  // the lower of 0 and 2
    EXPECT_EQ(answer.t38.maxBitRate, 9600u);
    EXPECT_EQ(answer.t38.maxDatagram, 500u);  // this end's
    EXPECT_EQ(Agent().Phase(), CallPhase::Answering);
    // Sent again until the ACK (RFC 3261 13.3.1.4), T1 doubling to T2.
    const size_t before = network.sent.size();
    Advance(1600);
    EXPECT_EQ(network.sent.size(), before + 2);
    EXPECT_EQ(Last(), ok);
    Deliver(Request(call, "ACK", "ack1", "", tag));
    EXPECT_EQ(Agent().Phase(), CallPhase::Connected);
    EXPECT_EQ(Agent().Media().remote.ipv4, kMediaIp);
    EXPECT_EQ(Agent().Media().remote.port, 7100);
    EXPECT_EQ(Agent().Media().settings.maxDatagram, 300u);  // the caller's bounds what is sent
    const size_t acknowledged = network.sent.size();
    Advance(10000);
    EXPECT_EQ(network.sent.size(), acknowledged);

    // A re-INVITE: T.38 answered, audio refused while the call stays.
    Deliver(Request(call, "INVITE", "re1", T38Description(7300), tag, 11));
    EXPECT_EQ(StartLine(Last()), "SIP/2.0 200 OK");
    EXPECT_EQ(Agent().Media().remote.port, 7300);
    Deliver(Request(call, "ACK", "ack2", "", tag, 11));
    Deliver(Request(call, "INVITE", "re2", kAudioDescription, tag, 12));
    EXPECT_EQ(StartLine(Last()), "SIP/2.0 488 Not Acceptable Here");
    EXPECT_NE(HeaderOf(Last(), "Warning").find("T.38"), std::string::npos);
    EXPECT_EQ(Agent().Phase(), CallPhase::Connected);
}

TEST_F(SipUserAgentTest, RefusesCallsWithoutT38AndTakesTheirCancel) {
    const struct {
        const char* what;
        std::string body;
    } refused[] = {
        {"audio only", kAudioDescription},
        {"no offer", ""},
        {"not a description", "hello"},
        {"t38 put aside", T38Description(0)},
    };
    for (const auto& c : refused) {
        agent.reset();
        Call call;
        TakeIncoming(call, c.body);
        EXPECT_EQ(StartLine(Last()), "SIP/2.0 488 Not Acceptable Here") << c.what;
        EXPECT_EQ(Agent().Phase(), CallPhase::Idle) << c.what;
        EXPECT_STRNE(Agent().LastProblem(), "") << c.what;
    }
    agent.reset();
    Call call;
    const std::string ringing = TakeIncoming(call, T38Description(7100));
    Deliver(Request(call, "CANCEL", "in1"));
    ASSERT_GE(network.sent.size(), 3u);
    EXPECT_EQ(StartLine(network.sent[network.sent.size() - 2].text), "SIP/2.0 200 OK");
    EXPECT_EQ(HeaderOf(network.sent[network.sent.size() - 2].text, "CSeq"), "10 CANCEL");
    EXPECT_EQ(StartLine(Last()), "SIP/2.0 487 Request Terminated");
    EXPECT_EQ(HeaderOf(Last(), "CSeq"), "10 INVITE");
    EXPECT_EQ(Agent().Phase(), CallPhase::Ended);
    EXPECT_FALSE(Agent().Answer(media));
}

TEST_F(SipUserAgentTest, RegistersAnswersTheChallengeAndRefreshes) {
    account.registerSeconds = 120;
    CopyText(TextOf("secret"), account.password, sizeof account.password);
    CopyText(TextOf("faxuser"), account.authUser, sizeof account.authUser);
    Agent();
    const std::string first = Last();
    EXPECT_EQ(StartLine(first), "REGISTER sip:127.0.0.2 SIP/2.0");
    EXPECT_EQ(HeaderOf(first, "Expires"), "120");
    EXPECT_EQ(HeaderOf(first, "Contact"), "<sip:fax@127.0.0.1:5062>");
    Deliver(Answer(first, 401, "Unauthorized", "WWW-Authenticate: Digest realm=\"127.0.0.2\", nonce=\"n1\"\r\n"));
    const std::string second = Last();
    EXPECT_EQ(HeaderOf(second, "CSeq"), "2 REGISTER");
    EXPECT_EQ(HeaderOf(second, "Call-ID"), HeaderOf(first, "Call-ID"));
    EXPECT_NE(HeaderOf(second, "Authorization").find("username=\"faxuser\""), std::string::npos);
    EXPECT_FALSE(Agent().Registered());
    Deliver(Answer(second, 200, "OK", "Contact: <sip:fax@127.0.0.1:5062>;expires=60\r\n"));
    EXPECT_TRUE(Agent().Registered());
    const size_t before = network.sent.size();
    Advance(29000);
    EXPECT_EQ(network.sent.size(), before);
    Advance(1000);  // half of the 60 s granted
    ASSERT_EQ(network.sent.size(), before + 1);
    EXPECT_EQ(HeaderOf(Last(), "CSeq"), "3 REGISTER");
    // No answer: sent again, then tried again later.
    Advance(32000);
    EXPECT_FALSE(Agent().Registered());
    EXPECT_GT(network.sent.size(), before + 5);
}

TEST_F(SipUserAgentTest, IgnoresWhatIsNotSip) {
    Agent();
    for (const std::string& junk :
         {std::string("garbage"), std::string(kMaxSipMessage + 10, 'x'), std::string("SIP/2.0 200 OK\r\n\r\n")}) {
        Deliver(junk);
        EXPECT_NE(std::string(Agent().LastProblem()).find("not SIP"), std::string::npos);
        EXPECT_EQ(Agent().Phase(), CallPhase::Idle);
    }
    EXPECT_TRUE(network.sent.empty());
    Call call;
    Deliver(Request(call, "OPTIONS", "o1"));
    EXPECT_EQ(StartLine(Last()), "SIP/2.0 200 OK");
    Deliver(Request(call, "SUBSCRIBE", "s1"));
    EXPECT_EQ(StartLine(Last()), "SIP/2.0 405 Method Not Allowed");
}

}  // namespace
