// The user agent against a hostile far end: the input is a script of the application's
// commands (dial, answer, hang up), the clock moving, raw datagrams, and answers and requests
// written from what the agent last sent (so the script reaches deep into calls). Oracles:
// everything the agent sends is SIP; a call that is up has a far end; no single event makes
// a storm of datagrams; retransmissions end on their own once the far end falls silent.
#include <string>
#include <vector>

#include "devices/sip/SipFields.h"
#include "devices/sip/SipUserAgent.h"
#include "fuzz/targets/FuzzCheck.h"

using namespace Devices;
using namespace Devices::Sip;

namespace {

const unsigned long kMaxSentPerEvent = 4;  // an answer, an ACK, a BYE or CANCEL, one more
const unsigned long kSilenceMs = 5 * 60 * 1000;

class ScriptSystem : public SipSystem {
public:
    bool SendTo(const T38Address&, const char* bytes, unsigned long length) override {
        static SipMessage check;
        FUZZ_CHECK(check.Parse(reinterpret_cast<const unsigned char*>(bytes), length) == SipProblem::None,
                   "what the agent sends is SIP");
        last.assign(bytes, length);
        ++sent;
        return true;
    }
    long ReceiveFrom(unsigned char*, unsigned long, T38Address*, unsigned long) override { return 0; }
    T38Address LocalAddress() override {
        T38Address local;
        local.ipv4 = 0x7F000001;
        local.port = 5062;
        return local;
    }
    bool Resolve(Text host, T38Address* address) override { return ParseIpv4(host, address); }
    unsigned long NowMs() override { return now; }
    unsigned long Random() override { return ++random * 2654435761u; }

    unsigned long now = 0xFFFF0000u;  // the clock wraps during the script
    unsigned long random = 0;
    unsigned long sent = 0;
    std::string last;
};

std::string Header(const SipMessage& message, HeaderName name) {
    const Text value = message.Header(name);
    return value.Present() ? std::string(value.data, value.length) : "";
}

const char kT38Body[] =
    "v=0\r\no=- 1 1 IN IP4 127.0.0.3\r\ns=-\r\nc=IN IP4 127.0.0.3\r\nt=0 0\r\nm=image 7000 udptl t38\r\n"
    "a=T38FaxVersion:0\r\na=T38MaxBitRate:14400\r\na=T38FaxRateManagement:transferredTCF\r\n";

// The far end's answer with code to the last request the agent sent.
std::string AnswerTo(const std::string& request, unsigned int code) {
    static SipMessage parsed;
    if (parsed.Parse(reinterpret_cast<const unsigned char*>(request.data()),
                     static_cast<unsigned long>(request.size())) != SipProblem::None ||
        !parsed.IsRequest()) {
        return "";
    }
    const bool withOffer = code >= 200 && code < 300 && SameBytes(parsed.Method(), TextOf("INVITE"));
    std::string text = "SIP/2.0 " + std::to_string(code) + " X\r\nVia: " + Header(parsed, HeaderName::Via) +
                       "\r\nFrom: " + Header(parsed, HeaderName::From) + "\r\nTo: " + Header(parsed, HeaderName::To) +
                       (HeaderParameter(parsed.Header(HeaderName::To), "tag").Present() ? "" : ";tag=far") +
                       "\r\nCall-ID: " + Header(parsed, HeaderName::CallId) +
                       "\r\nCSeq: " + Header(parsed, HeaderName::CSeq) + "\r\nContact: <sip:far@127.0.0.2:5070>\r\n";
    if (code == 401) text += "WWW-Authenticate: Digest realm=\"r\", nonce=\"n\", qop=\"auth\"\r\n";
    if (code == 407) text += "Proxy-Authenticate: Digest realm=\"r\", nonce=\"n\", stale=true\r\n";
    const std::string body = withOffer ? kT38Body : "";
    return text + "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

// A request of the far end in the call the agent last wrote about (or a new one).
std::string RequestFor(const std::string& context, const char* method, unsigned char cseq, bool withOffer) {
    static SipMessage parsed;
    std::string callId = "fuzz-call", tag;
    if (parsed.Parse(reinterpret_cast<const unsigned char*>(context.data()),
                     static_cast<unsigned long>(context.size())) == SipProblem::None) {
        callId = Header(parsed, HeaderName::CallId);
        const Text ours = HeaderParameter(parsed.Header(parsed.IsRequest() ? HeaderName::From : HeaderName::To), "tag");
        if (ours.Present()) tag = std::string(ours.data, ours.length);
    }
    const std::string body = withOffer ? kT38Body : "";
    return std::string(method) + " sip:fax@127.0.0.1:5062 SIP/2.0\r\nVia: SIP/2.0/UDP 127.0.0.2:5070;branch=z9hG4bKf" +
           std::to_string(cseq % 4) + "\r\nFrom: <sip:far@127.0.0.2>;tag=farfrom\r\nTo: <sip:fax@127.0.0.1>" +
           (tag.empty() ? "" : ";tag=" + tag) + "\r\nCall-ID: " + callId + "\r\nCSeq: " + std::to_string(cseq) + " " +
           method + "\r\nContact: <sip:far@127.0.0.2:5070>\r\nContent-Length: " + std::to_string(body.size()) +
           "\r\n\r\n" + body;
}

const unsigned int kCodes[] = {100, 180, 183, 200, 401, 407, 408, 480, 486, 487, 488, 500, 603};
const char* const kMethods[] = {"INVITE", "ACK", "BYE", "CANCEL", "OPTIONS"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ScriptSystem system;
    SipAccount account;
    CopyText(TextOf("127.0.0.2"), account.domain, sizeof account.domain);
    CopyText(TextOf("secret"), account.password, sizeof account.password);
    account.serverPort = 5070;
    account.registerSeconds = size > 0 && data[0] & 1 ? 60 : 0;
    static SipUserAgent* agent = nullptr;
    delete agent;
    agent = new SipUserAgent(system, account);
    FUZZ_CHECK(agent->Start(), "the server is an address");
    T38Endpoint media;
    media.localPort = 4000;
    std::string context;
    for (size_t at = 1; at < size;) {
        const uint8_t op = data[at++];
        const uint8_t arg = at < size ? data[at] : 0;
        const unsigned long before = system.sent;
        switch (op % 7) {
            case 0: agent->Dial("5551212", media); break;
            case 1: agent->Answer(media); break;
            case 2: agent->HangUp(); break;
            case 3:
                ++at;
                system.now += static_cast<unsigned long>(arg) * 250;
                agent->RunTimers();
                break;
            case 4: {
                // A raw datagram of the next arg bytes.
                const size_t length = std::min<size_t>(arg, size - std::min(size, at + 1));
                ++at;
                T38Address from;
                agent->Receive(data + at, static_cast<unsigned long>(length), from);
                at += length;
                break;
            }
            case 5: {
                ++at;
                const std::string answer = AnswerTo(system.last, kCodes[arg % (sizeof kCodes / sizeof kCodes[0])]);
                T38Address from;
                agent->Receive(reinterpret_cast<const unsigned char*>(answer.data()),
                               static_cast<unsigned long>(answer.size()), from);
                break;
            }
            default: {
                ++at;
                const std::string request =
                    RequestFor(system.last, kMethods[arg % (sizeof kMethods / sizeof kMethods[0])], arg, arg & 0x80);
                T38Address from;
                from.ipv4 = 0x7F000002;
                from.port = 5070;
                agent->Receive(reinterpret_cast<const unsigned char*>(request.data()),
                               static_cast<unsigned long>(request.size()), from);
                break;
            }
        }
        FUZZ_CHECK(system.sent - before <= kMaxSentPerEvent, "no event makes a storm of datagrams");
        if (agent->Phase() == CallPhase::Connected)
            FUZZ_CHECK(agent->Media().remote.port != 0, "a call up has a far end");
    }
    // The far end falls silent: every retransmission and wait ends on its own.
    for (unsigned long waited = 0; waited < kSilenceMs; waited += kT2Ms) {
        system.now += kT2Ms;
        agent->RunTimers();
    }
    const unsigned long settled = system.sent;
    system.now += kTransactionTimeoutMs;
    agent->RunTimers();
    FUZZ_CHECK(system.sent - settled <= 1 || account.registerSeconds, "nothing goes on being sent to a silent far end");
    FUZZ_CHECK(agent->Phase() != CallPhase::Calling && agent->Phase() != CallPhase::Ringing &&
                   agent->Phase() != CallPhase::Answering && agent->Phase() != CallPhase::Ending,
               "a silent far end ends every call in progress");
    return 0;
}
