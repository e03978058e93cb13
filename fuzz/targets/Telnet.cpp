// What a network serial server sends: Telnet commands, subnegotiations and data, and the
// COM-PORT-OPTION answers. Oracles: the same data, commands and replies owed however the
// stream is cut into reads; data never runs ahead of what came; escaped data decodes to
// itself; no reply is owed twice.
#include <cstring>
#include <string>
#include <vector>

#include "devices/ComPortNegotiation.h"
#include "devices/TelnetCodec.h"
#include "fuzz/targets/FuzzCheck.h"

using namespace Devices;

namespace {

// Every command as text, then the negotiation's own bookkeeping fed the same commands.
class Journal : public TelnetListener {
public:
    Journal() : negotiation(115200, FlowControl::Hardware) {}
    void OnNegotiation(unsigned char verb, unsigned char option) override {
        events += "N" + std::to_string(verb) + "," + std::to_string(option) + ";";
        negotiation.OnNegotiation(verb, option);
    }
    void OnSubnegotiation(unsigned char option, const unsigned char* content, unsigned long length) override {
        FUZZ_CHECK(length <= kMaxSubnegotiation, "a subnegotiation is bounded");
        events +=
            "S" + std::to_string(option) + ":" + std::string(reinterpret_cast<const char*>(content), length) + ";";
        negotiation.OnSubnegotiation(option, content, length);
    }
    std::string events;
    ComPortNegotiation negotiation;
};

struct Outcome {
    std::vector<unsigned char> data;
    std::string events;
    std::vector<unsigned char> replies;
    bool failed = false;
};

Outcome DecodeInPieces(const uint8_t* raw, const std::vector<size_t>& pieces) {
    Outcome outcome;
    Journal journal;
    TelnetDecoder decoder;
    std::vector<unsigned char> piece;
    size_t at = 0;
    for (size_t length : pieces) {
        piece.assign(raw + at, raw + at + length);
        // Decoded in place, as the stream does it: data never runs ahead of raw.
        const unsigned long got =
            decoder.Decode(piece.data(), static_cast<unsigned long>(length), piece.data(), journal);
        FUZZ_CHECK(got <= length, "no more data than bytes came");
        outcome.data.insert(outcome.data.end(), piece.begin(), piece.begin() + got);
        at += length;
    }
    outcome.failed = decoder.Failed();
    outcome.events = journal.events;
    unsigned char replies[kMaxOwedReplies];
    const unsigned long owed = journal.negotiation.TakeReplies(replies, sizeof replies);
    FUZZ_CHECK(owed <= sizeof replies, "the replies fit their room");
    outcome.replies.assign(replies, replies + owed);
    FUZZ_CHECK(journal.negotiation.TakeReplies(replies, sizeof replies) == 0, "a reply is owed once");
    wchar_t report[kMaxNegotiationReport];
    journal.negotiation.DescribeUnanswered(report, kMaxNegotiationReport);
    FUZZ_CHECK(wcslen(report) < kMaxNegotiationReport, "the report fits its room");
    return outcome;
}

void CheckEscaping(const uint8_t* data, size_t size) {
    std::vector<unsigned char> escaped(2 * size + 1);
    unsigned long consumed = 0;
    const unsigned long length = EncodeTelnetData(data, static_cast<unsigned long>(size), escaped.data(),
                                                  static_cast<unsigned long>(escaped.size()), &consumed);
    FUZZ_CHECK(consumed == size && length <= escaped.size(), "room for twice the data escapes all of it");
    const Outcome back = DecodeInPieces(escaped.data(), {length});
    FUZZ_CHECK(back.data == std::vector<unsigned char>(data, data + size) && back.events.empty(),
               "escaped data decodes to itself and to no command");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const Outcome whole = DecodeInPieces(data, {size});
    const Outcome cut = DecodeInPieces(data, FuzzSupport::Cuts(size, FuzzSupport::SeedOf(data, size)));
    FUZZ_CHECK(whole.data == cut.data && whole.events == cut.events && whole.replies == cut.replies &&
                   whole.failed == cut.failed,
               "Telnet decoding is the same however the stream is cut");
    CheckEscaping(data, size);
    return 0;
}
