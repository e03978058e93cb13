// SIP datagrams as a peer or anyone on the network sends them. Oracles: a message is either
// refused with a sentence or taken with every header value on one line (folding joined),
// its body inside the datagram; the fields a user agent reads lie inside their values; the
// message written again from what was taken is taken alike.
#include <string>

#include "devices/sip/SipFields.h"
#include "devices/sip/SipMessage.h"
#include "fuzz/targets/FuzzCheck.h"

using namespace Devices::Sip;

namespace {

std::string Str(Text text) { return std::string(text.data, text.length); }

bool Inside(Text part, Text whole) {
    return !part.Present() || (part.data >= whole.data && part.data + part.length <= whole.data + whole.length);
}

void CheckFields(const SipHeader& header) {
    FUZZ_CHECK(!HasControl(header.value), "a header value is one line without control characters");
    for (const char* name : {"tag", "branch", "expires", "received", "rport"}) {
        FUZZ_CHECK(Inside(HeaderParameter(header.value, name), header.value), "a parameter lies in its value");
    }
    const Text uri = AddressUri(header.value);
    FUZZ_CHECK(Inside(uri, header.value), "an address's URI lies in its value");
    SipUri parsed;
    if (uri.Present() && ParseSipUri(uri, &parsed)) {
        FUZZ_CHECK(!parsed.host.Empty() && parsed.port <= kMaxIpPort && Inside(parsed.host, uri), "a URI's host");
    }
    Text host;
    unsigned long port = 0;
    if (ParseViaSentBy(header.value, &host, &port)) {
        FUZZ_CHECK(!host.Empty() && Inside(host, header.value) && port <= kMaxIpPort, "a Via's sent-by");
    }
}

std::string Rewritten(const SipMessage& message) {
    std::string text = message.IsRequest()
                           ? Str(message.Method()) + " " + Str(message.RequestUri()) + " SIP/2.0"
                           : "SIP/2.0 " + std::to_string(message.StatusCode()) + " " + Str(message.Reason());
    text += "\r\n";
    for (unsigned long i = 0; i < message.HeaderCount(); ++i) {
        if (message.HeaderAt(i).name == HeaderName::ContentLength) continue;
        text += Str(message.HeaderAt(i).rawName) + ": " + Str(message.HeaderAt(i).value) + "\r\n";
    }
    return text + "Content-Length: " + std::to_string(message.Body().length) + "\r\n\r\n" + Str(message.Body());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static SipMessage message, again;
    const SipProblem problem = message.Parse(data, static_cast<unsigned long>(size));
    if (problem != SipProblem::None) {
        FUZZ_CHECK(*DescribeSipProblem(problem) != 0 && message.HeaderCount() == 0, "a refusal has a sentence");
        return 0;
    }
    FUZZ_CHECK(message.HeaderCount() <= kMaxSipHeaders && message.Body().length <= size, "bounded parts");
    FUZZ_CHECK(
        message.IsRequest() ? IsToken(message.Method()) : message.StatusCode() >= 100 && message.StatusCode() <= 699,
        "a start line");
    for (unsigned long i = 0; i < message.HeaderCount(); ++i) CheckFields(message.HeaderAt(i));
    const std::string text = Rewritten(message);
    // The written message has one Content-Length; it may not fit where the received one did.
    const unsigned long lengths = message.CountOf(HeaderName::ContentLength);
    if (text.size() > kMaxSipMessage || message.HeaderCount() - lengths + 1 > kMaxSipHeaders) return 0;
    FUZZ_CHECK(again.Parse(reinterpret_cast<const unsigned char*>(text.data()),
                           static_cast<unsigned long>(text.size())) == SipProblem::None,
               "the message written again is taken");
    FUZZ_CHECK(again.IsRequest() == message.IsRequest() && again.StatusCode() == message.StatusCode() &&
                   again.CSeqNumber() == message.CSeqNumber() && SameBytes(again.CallId(), message.CallId()) &&
                   SameBytes(again.Body(), message.Body()) &&
                   again.HeaderCount() == message.HeaderCount() - lengths + 1,
               "the message written again is the same");
    return 0;
}
