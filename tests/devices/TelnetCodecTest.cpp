// The Telnet layer of the rfc2217: device without a network: the decoder fed every way a
// network can cut the bytes, the 0xFF doubling, and the COM-PORT-OPTION bookkeeping.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "devices/ComPortNegotiation.h"
#include "devices/TelnetCodec.h"

namespace {

using Bytes = std::vector<unsigned char>;
using Devices::ComPortNegotiation;
using Devices::TelnetDecoder;
namespace Telnet = Devices::Telnet;

const unsigned char IAC = Telnet::kIac, SB = Telnet::kSubnegotiationBegin, SE = Telnet::kSubnegotiationEnd;
const unsigned char WILL = Telnet::kWill, WONT = Telnet::kWont, DO = Telnet::kDo, DONT = Telnet::kDont;
const unsigned char COMPORT = Telnet::kOptionComPort;

// Records what the decoder reports, as text: "DO 44", "SB 44 [65 0 0 150 0]".
struct Recorder : Devices::TelnetListener {
    std::string events;
    void OnNegotiation(unsigned char verb, unsigned char option) override {
        events += (verb == WILL   ? "WILL "
                   : verb == WONT ? "WONT "
                   : verb == DO   ? "DO "
                                  : "DONT ") +
                  std::to_string(option) + ";";
    }
    void OnSubnegotiation(unsigned char option, const unsigned char* content, unsigned long length) override {
        events += "SB " + std::to_string(option) + " [";
        for (unsigned long i = 0; i < length; ++i) events += (i ? " " : "") + std::to_string(content[i]);
        events += "];";
    }
};

struct Decoded {
    Bytes data;
    std::string events;
    bool failed = false;
};

// Feeds raw in pieces of the given sizes (the last size repeats).
Decoded DecodeInPieces(const Bytes& raw, const std::vector<size_t>& pieces) {
    // One decoder lives across all pieces: what it must remember from one cut to the next is the
    // thing under test.
    TelnetDecoder decoder;
    Recorder recorder;
    Decoded result;
    size_t at = 0;
    for (size_t p = 0; at < raw.size(); ++p) {
        // The inner min repeats the last size, the outer one trims the final piece: 10 raw bytes
        // with sizes {7} go in as 7 and 3, with {3, 10} as 3 and 7. The list must not be empty,
        // and its last size must not be 0, or the loop would not advance.
        size_t size = std::min(pieces[std::min(p, pieces.size() - 1)], raw.size() - at);
        Bytes piece(raw.begin() + at, raw.begin() + at + size);
        // Source and destination are the same buffer, so this also checks that the decoder does
        // not overwrite bytes it has yet to read. The first n bytes are then the decoded data.
        unsigned long n = decoder.Decode(piece.data(), size, piece.data(), recorder);  // in place
        result.data.insert(result.data.end(), piece.begin(), piece.begin() + n);
        at += size;
    }
    result.events = recorder.events;
    result.failed = decoder.Failed();
    return result;
}

struct DecodeCase {
    const char* name;
    Bytes raw;
    Bytes data;
    std::string events;
};

class Decoding : public ::testing::TestWithParam<DecodeCase> {};

// Every cut: one piece, then the stream split at each position in two, then byte by byte.
TEST_P(Decoding, GivesTheSameWhereverTheStreamIsCut) {
    const DecodeCase& c = GetParam();
    // A stream of 4 bytes gives the cuts {5}, {1}, {1, 4}, {2, 4} and {3, 4}. The trace shows the
    // first size, so 5 means uncut, while 1 stands for byte by byte or for a split after the first
    // byte.
    std::vector<std::vector<size_t>> cuts = {{c.raw.size() + 1}, {1}};
    for (size_t at = 1; at < c.raw.size(); ++at) cuts.push_back({at, c.raw.size()});
    for (const auto& cut : cuts) {
        SCOPED_TRACE(cut[0]);
        Decoded d = DecodeInPieces(c.raw, cut);
        EXPECT_EQ(d.data, c.data);
        EXPECT_EQ(d.events, c.events);
        EXPECT_FALSE(d.failed);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Streams, Decoding,
    ::testing::Values(
        DecodeCase{"PlainData", {'A', 'T', 0, '\r'}, {'A', 'T', 0, '\r'}, ""},
        DecodeCase{"DoubledFF", {1, IAC, IAC, IAC, IAC, 2}, {1, 0xFF, 0xFF, 2}, ""},
        DecodeCase{"Negotiation", {'a', IAC, DO, COMPORT, 'b', IAC, WONT, 1}, {'a', 'b'}, "DO 44;WONT 1;"},
        DecodeCase{"OneByteCommands", {IAC, 241, 'x', IAC, 249, IAC, SE, 'y'}, {'x', 'y'}, ""},
        DecodeCase{
            "ModemStateNotice", {'o', IAC, SB, COMPORT, 107, 0xB0, IAC, SE, 'k'}, {'o', 'k'}, "SB 44 [107 176];"},
        DecodeCase{"FFInsideSubnegotiation",
                   {IAC, SB, COMPORT, 101, 0, IAC, IAC, 0, IAC, IAC, IAC, SE},
                   {},
                   "SB 44 [101 0 255 0 255];"},
        DecodeCase{"UnfinishedSubnegotiationEndsAtACommand", {IAC, SB, 1, 'z', IAC, WILL, 3, 'd'}, {'d'}, "WILL 3;"}),
    [](const ::testing::TestParamInfo<DecodeCase>& info) { return info.param.name; });

TEST(TelnetDecoder, SubnegotiationOfTheLimitIsTakenOneMoreFails) {
    for (unsigned long size : {Devices::kMaxSubnegotiation, Devices::kMaxSubnegotiation + 1}) {
        Bytes raw = {IAC, SB, 99};
        raw.insert(raw.end(), size, 'x');
        raw.insert(raw.end(), {IAC, SE, 'd'});
        // Pieces of 7 spread the content over many Decode calls, so the limit has to hold for the
        // running total and not for one call.
        Decoded d = DecodeInPieces(raw, {7});
        EXPECT_EQ(d.failed, size > Devices::kMaxSubnegotiation);
        // After a failure nothing more comes out, not even the 'd' that follows the end mark.
        EXPECT_EQ(d.data, d.failed ? Bytes{} : Bytes{'d'});
    }
}

TEST(TelnetEncoding, DoublesEveryFFAndNeverCutsAPair) {
    Bytes data = {1, 0xFF, 2, 0xFF, 0xFF};
    Bytes out(16);
    unsigned long consumed = 0;
    unsigned long n = Devices::EncodeTelnetData(data.data(), data.size(), out.data(), out.size(), &consumed);
    EXPECT_EQ(Bytes(out.begin(), out.begin() + n), (Bytes{1, 0xFF, 0xFF, 2, 0xFF, 0xFF, 0xFF, 0xFF}));
    EXPECT_EQ(consumed, data.size());
    // With room for 2 bytes, the 1 takes the first; the FF needs two places and only one is left,
    // so the encoder stops with 1 byte written and 1 consumed.
    n = Devices::EncodeTelnetData(data.data(), data.size(), out.data(), 2, &consumed);
    EXPECT_EQ(n, 1u);
    EXPECT_EQ(consumed, 1u);
}

TEST(TelnetEncoding, CountsTheDataBytesOfAPartialSend) {
    Bytes data = {1, 0xFF, 2};  // encoded 1 FF FF 2
    struct Case {
        unsigned long sentRaw, dataSent;
        bool cut;
    };
    // With 2 raw bytes sent, the 1 and the first half of the doubled FF are out. The FF already
    // counts as sent, and cut reports that its second half is still due; a receiver would
    // otherwise join the lone FF with the next byte into a command.
    for (Case c : {Case{0, 0, false}, Case{1, 1, false}, Case{2, 2, true}, Case{3, 2, false}, Case{4, 3, false}}) {
        bool cut = false;
        EXPECT_EQ(Devices::DataBytesSent(data.data(), data.size(), c.sentRaw, &cut), c.dataSent) << c.sentRaw;
        EXPECT_EQ(cut, c.cut) << c.sentRaw;
    }
}

// The answers ser2net gives to the opening requests (but not the SET-CONTROLs of DTR and RTS).
Bytes Ser2netAnswers() {
    return {IAC,  WILL, 3,   IAC,     DO,  3,  IAC,     WILL, 1,   IAC, DONT,    1,   IAC, DO,      0,   IAC, WILL,
            0,    IAC,  DO,  COMPORT, IAC, SB, COMPORT, 107,  0,   IAC, SE,      IAC, SB,  COMPORT, 101, 0,   1,
            0xC2, 0,    IAC, SE,      IAC, SB, COMPORT, 102,  8,   IAC, SE,      IAC, SB,  COMPORT, 103, 1,   IAC,
            SE,   IAC,  SB,  COMPORT, 104, 1,  IAC,     SE,   IAC, SB,  COMPORT, 105, 3,   IAC,     SE};
}

Bytes Replies(ComPortNegotiation& negotiation) {
    Bytes out(Devices::kMaxOwedReplies);
    // TakeReplies hands over what is owed and forgets it, so a second call without new input gives
    // nothing.
    out.resize(negotiation.TakeReplies(out.data(), out.size()));
    return out;
}

std::wstring Unanswered(const ComPortNegotiation& negotiation) {
    wchar_t text[Devices::kMaxNegotiationReport];
    negotiation.DescribeUnanswered(text, Devices::kMaxNegotiationReport);
    return text;
}

void Feed(ComPortNegotiation& negotiation, Bytes raw) {
    // The decoder is new on every call, so raw must hold whole commands; only the negotiation
    // carries state from one Feed to the next. raw is passed by value because it is decoded in
    // place.
    TelnetDecoder decoder;
    decoder.Decode(raw.data(), raw.size(), raw.data(), negotiation);
}

TEST(ComPortNegotiation, OpeningRequestAsksForEverySetting) {
    ComPortNegotiation negotiation(115200, Devices::FlowControl::Hardware);
    Bytes out(Devices::kMaxOpeningRequest);
    out.resize(negotiation.WriteOpeningRequest(out.data()));
    Bytes expected = {IAC,     WILL, 0,   IAC,     DO,  0,  IAC,     WILL, 3,  IAC, DO, 3,   IAC, WILL,
                      COMPORT, IAC,  SB,  COMPORT, 1,   0,  1,       0xC2, 0,  IAC, SE, IAC, SB,  COMPORT,
                      2,       8,    IAC, SE,      IAC, SB, COMPORT, 3,    1,  IAC, SE, IAC, SB,  COMPORT,
                      4,       1,    IAC, SE,      IAC, SB, COMPORT, 5,    3,  IAC, SE, IAC, SB,  COMPORT,
                      5,       8,    IAC, SE,      IAC, SB, COMPORT, 5,    11, IAC, SE};
    EXPECT_EQ(out, expected);
}

TEST(ComPortNegotiation, BaudRateBytesOfFFAreDoubled) {
    ComPortNegotiation negotiation(0xFFFFFFFFul, Devices::FlowControl::None);
    Bytes out(Devices::kMaxOpeningRequest);
    out.resize(negotiation.WriteOpeningRequest(out.data()));
    Bytes baud = {IAC, SB, COMPORT, 1, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, IAC, SE};
    // Looks for the baud rate block alone, so other parts of the request may change without
    // touching this test. The four FF bytes of the rate appear as eight.
    EXPECT_NE(std::search(out.begin(), out.end(), baud.begin(), baud.end()), out.end());
}

TEST(ComPortNegotiation, Ser2netAnswersLeaveDtrAndRtsUnanswered) {
    ComPortNegotiation negotiation(115200, Devices::FlowControl::Hardware);
    Feed(negotiation, Ser2netAnswers());
    EXPECT_TRUE(negotiation.Accepted());
    EXPECT_FALSE(negotiation.Refused());
    // Accepted needs the option to be taken up, Settled needs every request answered: the 105 3
    // answer covers flow control, but values 8 and 11 are still open.
    EXPECT_FALSE(negotiation.Settled());
    EXPECT_EQ(Unanswered(negotiation), L"SET-CONTROL unanswered (DTR on, RTS on)");
    EXPECT_EQ(Replies(negotiation), (Bytes{IAC, DONT, 1}));  // the server's ECHO is refused
    Feed(negotiation, {IAC, SB, COMPORT, 105, 8, IAC, SE, IAC, SB, COMPORT, 105, 11, IAC, SE});
    EXPECT_TRUE(negotiation.Settled());
    EXPECT_EQ(Unanswered(negotiation), L"");
}

// A server that takes up the option and answers nothing else: every request is named.
TEST(ComPortNegotiation, EveryUnansweredRequestFitsTheReport) {
    ComPortNegotiation negotiation(115200, Devices::FlowControl::Hardware);
    Feed(negotiation, {IAC, DO, COMPORT});
    // Hardware flow control adds its own entry to the SET-CONTROL list, which makes this report
    // longer than one for FlowControl::None.
    EXPECT_EQ(Unanswered(negotiation),
              L"WILL BINARY unanswered; DO BINARY unanswered; WILL SUPPRESS-GO-AHEAD unanswered; "
              L"DO SUPPRESS-GO-AHEAD unanswered; SET-BAUDRATE unanswered; SET-DATASIZE unanswered; "
              L"SET-PARITY unanswered; SET-STOPSIZE unanswered; "
              L"SET-CONTROL unanswered (RTS/CTS flow control, DTR on, RTS on)");
}

TEST(ComPortNegotiation, RefusalSettlesAtOnce) {
    ComPortNegotiation negotiation(9600, Devices::FlowControl::None);
    Feed(negotiation, {IAC, DONT, COMPORT});
    EXPECT_TRUE(negotiation.Refused());
    // The other requests are unanswered too, but without the option there is nothing left to wait
    // for.
    EXPECT_TRUE(negotiation.Settled());
    EXPECT_FALSE(negotiation.Accepted());
    EXPECT_EQ(Replies(negotiation), Bytes{});
}

TEST(ComPortNegotiation, RefusedOptionsAreNamed) {
    ComPortNegotiation negotiation(9600, Devices::FlowControl::None);
    // DONT 0 answers WILL BINARY alone. DO BINARY concerns the other direction and stays open.
    Feed(negotiation, {IAC, DO, COMPORT, IAC, DONT, 0});
    std::wstring text = Unanswered(negotiation);
    // Position 0 means the report begins with this text; what follows it is left unchecked.
    EXPECT_EQ(text.find(L"WILL BINARY refused; DO BINARY unanswered;"), 0u) << text;
}

// A server that repeats its offers and demands gets each refusal once: no loop.
TEST(ComPortNegotiation, EachReplyGoesOutOnce) {
    ComPortNegotiation negotiation(9600, Devices::FlowControl::None);
    Bytes storm;
    // Three rounds of 256 options and 4 verbs make 3072 commands, or 9216 bytes, while the replies
    // must still fit kMaxOwedReplies.
    for (int round = 0; round < 3; ++round) {
        for (int option = 0; option < 256; ++option) {
            for (unsigned char verb : {WILL, DO, WONT, DONT}) {
                storm.insert(storm.end(), {IAC, verb, static_cast<unsigned char>(option)});
            }
        }
    }
    Feed(negotiation, storm);
    Bytes replies = Replies(negotiation);
    EXPECT_LE(replies.size(), Devices::kMaxOwedReplies);
    // The first replies have been taken by now, so an empty result shows that the negotiation
    // remembers its refusals after handing them over.
    Feed(negotiation, storm);
    EXPECT_EQ(Replies(negotiation), Bytes{});
    // Replies are triples of IAC, verb and option. Adding 2 to i, instead of subtracting 2 from
    // the unsigned size, keeps the condition right for an empty list.
    for (size_t i = 0; i + 2 < replies.size(); i += 3) {
        EXPECT_EQ(replies[i], IAC);
        EXPECT_TRUE(replies[i + 1] == WONT || replies[i + 1] == DONT);
    }
}

}  // namespace
