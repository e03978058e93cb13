// The virtual Class 1 modem of the t38: device without a network: AT commands and results,
// calls through a scripted call control, frames and data both ways as IFP packets (octets
// reversed, DLE shielding undone and done, the FCS given to the application), carriers of
// the wrong modulation, aborts, losses, pacing on the modem's own clock.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "devices/t38/T31Modem.h"

namespace {

using namespace Devices;
using Bytes = std::vector<unsigned char>;

struct SentPacket {
    IfpPacket packet;
    std::vector<Bytes> data;  // each field's octets, kept past the call
};

class RecordingLine : public IfpLine {
public:
    void SendIfp(const IfpPacket& packet) override {
        SentPacket sent{packet, {}};
        for (unsigned i = 0; i < packet.fieldCount; ++i) {
            sent.data.emplace_back(packet.fields[i].data, packet.fields[i].data + packet.fields[i].length);
        }
        packets.push_back(sent);
    }
    std::vector<SentPacket> packets;
};

class ScriptedCall : public CallControl {
public:
    CallResult Dial(const char* number, T38Endpoint& media) override {
        dialled = number;
        media.remote.port = 4000;
        return result;
    }
    bool PollIncoming() override { return ringing; }
    CallResult Answer(T38Endpoint& media) override {
        media.remote.port = 4000;
        return result;
    }
    void HangUp() override { ++hangUps; }
    bool Ended() override { return ended; }
    bool Moved(T38Address& remote) override {
        if (movedTo.port == 0 || remote.port == movedTo.port) return false;
        remote = movedTo;
        return true;
    }

    T38Address movedTo;
    CallResult result = CallResult::Connected;
    bool ringing = false;
    bool ended = false;
    int hangUps = 0;
    std::string dialled;
};

unsigned char Reverse(unsigned char octet) {
    unsigned char r = 0;
    for (int i = 0; i < 8; ++i) r = static_cast<unsigned char>(r << 1 | ((octet >> i) & 1));
    return r;
}

// A frame followed by its FCS leaves the HDLC check's constant remainder (ISO 3309).
bool FcsGood(const Bytes& frameAndFcs) {
    unsigned crc = 0xFFFF;
    for (unsigned char octet : frameAndFcs) {
        crc ^= octet;
        for (int i = 0; i < 8; ++i) crc = (crc & 1) ? (crc >> 1) ^ 0x8408 : crc >> 1;
    }
    return crc == 0xF0B8;
}

class ModemTest : public ::testing::Test {
protected:
    explicit ModemTest(bool paced = false) {
        options.paced = paced;
        modem = std::make_unique<T31Modem>(line, call, options);
    }

    std::string Run(const std::string& bytes, unsigned long ms = 0) {
        now += ms;
        modem->FromApplication(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), now);
        return Read();
    }
    std::string Read(unsigned long ms = 0) {
        now += ms;
        modem->Tick(now, 1000);
        unsigned char out[70000];
        unsigned long n = modem->ToApplication(out, sizeof out);
        return std::string(reinterpret_cast<char*>(out), n);
    }
    void Hear(const IfpPacket& packet) { modem->FromLine(packet, now); }
    void HearIndicator(IfpIndicator indicator) {
        IfpPacket p;
        p.isIndicator = true;
        p.indicator = indicator;
        Hear(p);
    }
    void HearFields(IfpDataType type, std::vector<std::pair<IfpFieldType, Bytes>> fields) {
        IfpPacket p;
        p.isIndicator = false;
        p.dataType = type;
        for (auto& f : fields) {
            p.fields[p.fieldCount++] = {f.first, f.second.empty() ? nullptr : f.second.data(), f.second.size()};
        }
        Hear(p);
    }

    T31Options options;
    RecordingLine line;
    ScriptedCall call;
    std::unique_ptr<T31Modem> modem;
    unsigned long now = 1000;
};

struct Exchange {
    const char* command;
    const char* answer;
};

// Blanks alone would be a command line of nothing: too long, it is an error.
const std::string kOverlongLine = "AT" + std::string(300, ' ') + "\r";

class CommandLines : public ModemTest, public ::testing::WithParamInterface<std::vector<Exchange>> {};

TEST_P(CommandLines, AnswerAsClassOneModems) {
    for (const Exchange& e : GetParam()) EXPECT_EQ(Run(e.command), e.answer) << e.command;
}

INSTANTIATE_TEST_SUITE_P(
    Commands, CommandLines,
    ::testing::Values(
        std::vector<Exchange>{{"AT\r", "AT\r\r\nOK\r\n"}, {"ATE0\r", "ATE0\r\r\nOK\r\n"}, {"AT\r", "\r\nOK\r\n"}},
        std::vector<Exchange>{
            {"ATE0V0\r", "ATE0V0\r0\r"}, {"AT+FOO\r", "4\r"}, {"ATV1Q1\r", ""}, {"ATQ0\r", "\r\nOK\r\n"}},
        std::vector<Exchange>{{"ATE0\r", "ATE0\r\r\nOK\r\n"},
                              {"AT+FCLASS=?\r", "\r\n0,1\r\n\r\nOK\r\n"},
                              {"at+fclass=1\r", "\r\nOK\r\n"},
                              {"AT+FCLASS?\r", "\r\n1\r\n\r\nOK\r\n"},
                              {"AT+FCLASS=2\r", "\r\nERROR\r\n"},
                              {"AT+FTH=?\r", "\r\n3,24,48,72,73,74,96,97,98,121,122,145,146\r\n\r\nOK\r\n"},
                              {"AT+FRH=?\r", "\r\n3,24,48,72,73,74,96,97,98,121,122,145,146\r\n\r\nOK\r\n"},
                              {"AT+FTM=?\r", "\r\n24,48,72,73,74,96,97,98,121,122,145,146\r\n\r\nOK\r\n"},
                              {"AT+FRM=?\r", "\r\n24,48,72,73,74,96,97,98,121,122,145,146\r\n\r\nOK\r\n"},
                              {"AT+FTM=3\r", "\r\nERROR\r\n"},
                              {"AT+FRH=99\r", "\r\nERROR\r\n"},
                              {"AT+FTS=256\r", "\r\nERROR\r\n"},
                              {"AT+FAR=1\r", "\r\nOK\r\n"},
                              {"AT+FAR?\r", "\r\n1\r\n\r\nOK\r\n"},
                              {"ATS0=0S7?\r", "\r\n0\r\n\r\nOK\r\n"},
                              {"ATI\r", "\r\ntrelwin T.38 fax modem\r\n\r\nOK\r\n"},
                              {"HELLO\r", "\r\nERROR\r\n"},
                              {"\r", ""},
                              {"ATX\bZ\r", "\r\nOK\r\n"},
                              {"AT&F\r", "AT&F\r\r\nOK\r\n"}},
        std::vector<Exchange>{
            {"ATE0\r", "ATE0\r\r\nOK\r\n"}, {kOverlongLine.c_str(), "\r\nERROR\r\n"}, {"AT\r", "\r\nOK\r\n"}}));

TEST_F(ModemTest, DialResultsAreTheCallsResults) {
    Run("ATE0\r");
    const std::pair<CallResult, const char*> results[] = {{CallResult::Busy, "\r\nBUSY\r\n"},
                                                          {CallResult::NoAnswer, "\r\nNO ANSWER\r\n"},
                                                          {CallResult::NoCarrier, "\r\nNO CARRIER\r\n"},
                                                          {CallResult::Error, "\r\nERROR\r\n"}};
    for (const auto& [result, text] : results) {
        call.result = result;
        EXPECT_EQ(Run("ATDT5551212\r"), text);
    }
    EXPECT_EQ(call.dialled, "T5551212");
    EXPECT_TRUE(line.packets.empty()) << "no call, nothing on the line";
}

TEST_F(ModemTest, DialThenTheAnsweringMachinesFramesWithTheirFcs) {
    Run("ATE0\r");
    EXPECT_EQ(Run("ATD5551212\r"), "");
    ASSERT_EQ(line.packets.size(), 1u);
    EXPECT_EQ(line.packets[0].packet.indicator, IfpIndicator::Cng);
    HearIndicator(IfpIndicator::Ced);
    HearIndicator(IfpIndicator::V21Preamble);
    const Bytes csi = {0xFF, 0x03, 0x40, 0x31, 0x32, 0x10};
    const Bytes dis = {0xFF, 0x13, 0x80, 0x00, 0xEE, 0xF8};
    Bytes csiLine, disLine;
    for (unsigned char o : csi) csiLine.push_back(Reverse(o));
    for (unsigned char o : dis) disLine.push_back(Reverse(o));
    HearFields(IfpDataType::V21, {{IfpFieldType::HdlcData, csiLine}, {IfpFieldType::HdlcFcsOk, {}}});
    HearFields(IfpDataType::V21, {{IfpFieldType::HdlcData, Bytes(disLine.begin(), disLine.begin() + 2)},
                                  {IfpFieldType::HdlcData, Bytes(disLine.begin() + 2, disLine.end())},
                                  {IfpFieldType::HdlcFcsOkSigEnd, {}}});
    const std::string first = Read();
    ASSERT_EQ(first.substr(0, 11), "\r\nCONNECT\r\n");
    const std::string body = first.substr(11);
    // The CSI's DLE comes doubled; after the frame its FCS, DLE ETX and OK.
    ASSERT_GE(body.size(), csi.size() + 1 + 2 + 2);
    Bytes unstuffed;
    size_t at = 0;
    for (; at + 1 < body.size() && !(body[at] == 0x10 && body[at + 1] == 0x03); ++at) {
        unstuffed.push_back(static_cast<unsigned char>(body[at]));
        if (body[at] == 0x10) ++at;
    }
    EXPECT_EQ(Bytes(unstuffed.begin(), unstuffed.end() - 2), csi);
    EXPECT_TRUE(FcsGood(unstuffed));
    EXPECT_EQ(body.substr(at), std::string("\x10\x03\r\nOK\r\n"));
    const std::string second = Run("AT+FRH=3\r");
    EXPECT_EQ(second.substr(0, 11), "\r\nCONNECT\r\n");
    EXPECT_NE(second.find("\x10\x03\r\nOK\r\n"), std::string::npos);
    EXPECT_EQ(Run("AT+FRH=3\r"), "\r\nNO CARRIER\r\n") << "the carrier of the frames ended";
    EXPECT_EQ(Run("AT+FRH=3\r"), "") << "waiting for the next";
    EXPECT_EQ(Run("x"), "\r\nOK\r\n") << "any character ends the wait";
}

TEST_F(ModemTest, AnswerSendsFramesWithTheShieldingUndone) {
    Run("ATE0\r");
    EXPECT_EQ(Run("ATA\r"), "\r\nCONNECT\r\n");
    ASSERT_EQ(line.packets.size(), 2u);
    EXPECT_EQ(line.packets[0].packet.indicator, IfpIndicator::Ced);
    EXPECT_EQ(line.packets[1].packet.indicator, IfpIndicator::V21Preamble);
    EXPECT_EQ(Run(std::string("\xFF\x03\x40\x10\x10\x32\x10\x03", 8)), "\r\nCONNECT\r\n");
    EXPECT_EQ(Run(std::string("\xFF\x13\x80\x00\x10\x1A\x10\x03", 8)), "\r\nOK\r\n");
    ASSERT_EQ(line.packets.size(), 4u);
    const SentPacket& csi = line.packets[2];
    EXPECT_EQ(csi.packet.dataType, IfpDataType::V21);
    ASSERT_EQ(csi.packet.fieldCount, 2u);
    EXPECT_EQ(csi.packet.fields[0].type, IfpFieldType::HdlcData);
    EXPECT_EQ(csi.data[0], (Bytes{Reverse(0xFF), Reverse(0x03), Reverse(0x40), Reverse(0x10), Reverse(0x32)}));
    EXPECT_EQ(csi.packet.fields[1].type, IfpFieldType::HdlcFcsOk);
    const SentPacket& dis = line.packets[3];
    EXPECT_EQ(dis.data[0], (Bytes{Reverse(0xFF), Reverse(0x13), Reverse(0x80), 0x00, Reverse(0x10), Reverse(0x10)}));
    EXPECT_EQ(dis.packet.fields[1].type, IfpFieldType::HdlcFcsOkSigEnd);
}

TEST_F(ModemTest, HdlcAtAnImageRateEndsWithAnEmptyFrame) {
    Run("ATE0\r");
    EXPECT_EQ(Run("AT+FTH=146\r"), "\r\nCONNECT\r\n");
    EXPECT_EQ(line.packets.back().packet.indicator, IfpIndicator::V17_14400ShortTraining);
    const std::string fcd = std::string("\xFF\x03\x06\x00", 4) + std::string(256, '\x55') + "\x10\x03";
    EXPECT_EQ(Run(fcd), "\r\nCONNECT\r\n");
    EXPECT_EQ(line.packets.back().packet.dataType, IfpDataType::V17_14400);
    EXPECT_EQ(line.packets.back().data[0].size(), 260u);
    EXPECT_EQ(Run("\x10\x03"), "\r\nOK\r\n");
    EXPECT_EQ(line.packets.back().packet.fields[0].type, IfpFieldType::HdlcSigEnd);
    EXPECT_EQ(Run(std::string(600, 'x') + "\x10\x03", 0).find("ERROR"), std::string::npos)
        << "in command mode the bytes are a command line";
}

TEST_F(ModemTest, ImageDataGoesReversedAndEnds) {
    Run("ATE0\r");
    EXPECT_EQ(Run("AT+FTM=96\r"), "\r\nCONNECT\r\n");
    EXPECT_EQ(line.packets.back().packet.indicator, IfpIndicator::V29_9600Training);
    Bytes sent;
    std::string data;
    for (int i = 0; i < 3000; ++i) {
        const unsigned char octet = static_cast<unsigned char>(i * 7);
        sent.push_back(octet);
        data += static_cast<char>(octet);
        if (octet == 0x10) data += '\x10';
    }
    EXPECT_EQ(Run(data + "\x10\x03"), "\r\nOK\r\n");
    Bytes carried;
    bool ended = false;
    for (const SentPacket& p : line.packets) {
        if (p.packet.isIndicator) continue;
        EXPECT_EQ(p.packet.dataType, IfpDataType::V29_9600);
        for (unsigned i = 0; i < p.packet.fieldCount; ++i) {
            if (p.packet.fields[i].type == IfpFieldType::T4NonEcmSigEnd) ended = true;
            for (unsigned char o : p.data[i]) carried.push_back(Reverse(o));
        }
    }
    EXPECT_TRUE(ended);
    EXPECT_EQ(carried, sent);
}

TEST_F(ModemTest, ImageDataReceivedShieldedUntilTheCarrierEnds) {
    Run("ATE0\r");
    EXPECT_EQ(Run("AT+FRM=146\r"), "");
    HearIndicator(IfpIndicator::V17_14400LongTraining);
    HearFields(IfpDataType::V17_14400, {{IfpFieldType::T4NonEcmData, {Reverse(0x10), Reverse(0x01)}}});
    HearFields(IfpDataType::V17_14400, {{IfpFieldType::T4NonEcmSigEnd, {Reverse(0x80)}}});
    EXPECT_EQ(Read(), std::string("\r\nCONNECT\r\n\x10\x10\x01\x80\x10\x03\r\nNO CARRIER\r\n", 31));
}

TEST_F(ModemTest, TheEndOfTheFramesCarrierIsNoReasonToStopWaitingForData) {
    Run("ATE0\r");
    Run("AT+FRH=3\r");
    HearIndicator(IfpIndicator::V21Preamble);
    HearFields(IfpDataType::V21, {{IfpFieldType::HdlcData, {0xFF, 0xC8, 0xC1}}, {IfpFieldType::HdlcFcsOkSigEnd, {}}});
    EXPECT_NE(Read().find("\r\nOK\r\n"), std::string::npos);
    EXPECT_EQ(Run("AT+FRM=146\r"), "") << "the TCF's carrier is still to come";
    HearIndicator(IfpIndicator::V17_14400LongTraining);
    EXPECT_EQ(Read(), "\r\nCONNECT\r\n");
}

TEST_F(ModemTest, AnotherModulationIsAnFcError) {
    Run("ATE0\r");
    Run("AT+FRM=146\r");
    HearIndicator(IfpIndicator::V21Preamble);
    EXPECT_EQ(Read(), "\r\n+FCERROR\r\n");
    HearFields(IfpDataType::V21, {{IfpFieldType::HdlcData, {0xFF, 0xC0}}, {IfpFieldType::HdlcFcsOkSigEnd, {}}});
    EXPECT_EQ(Run("AT+FRH=3\r").substr(0, 11), "\r\nCONNECT\r\n") << "the frames wait for +FRH";
}

TEST_F(ModemTest, AFrameWithPacketsLostIsAnError) {
    Run("ATE0\r");
    Run("AT+FRH=3\r");
    HearIndicator(IfpIndicator::V21Preamble);
    HearFields(IfpDataType::V21, {{IfpFieldType::HdlcData, {0xFF, 0xC0}}});
    modem->LineLost();
    HearFields(IfpDataType::V21, {{IfpFieldType::HdlcData, {0x41}}, {IfpFieldType::HdlcFcsOkSigEnd, {}}});
    const std::string got = Read();
    EXPECT_EQ(got.substr(got.size() - 9), "\r\nERROR\r\n");
    HearIndicator(IfpIndicator::V21Preamble);
    HearFields(IfpDataType::V21, {{IfpFieldType::HdlcData, {0xFF, 0xC0}}, {IfpFieldType::HdlcFcsBadSigEnd, {}}});
    const std::string bad = Run("AT+FRH=3\r");
    EXPECT_EQ(bad.substr(0, 11), "\r\nCONNECT\r\n");
    EXPECT_EQ(bad.substr(bad.size() - 9), "\r\nERROR\r\n") << "the far end's bad FCS stays bad";
}

TEST_F(ModemTest, ACarrierWhosePacketsStopEnds) {
    Run("ATE0\r");
    Run("AT+FRM=96\r");
    HearIndicator(IfpIndicator::V29_9600Training);
    HearFields(IfpDataType::V29_9600, {{IfpFieldType::T4NonEcmData, {0x01}}});
    EXPECT_EQ(Read().substr(0, 11), "\r\nCONNECT\r\n");
    EXPECT_EQ(Read(kCarrierLossMs - 100), "");
    EXPECT_EQ(Read(200), "\x10\x03\r\nNO CARRIER\r\n");
}

TEST_F(ModemTest, RingsWhileACallWaitsAndTheFarEndsHangUpEndsTheCall) {
    Run("ATE0\r");
    call.ringing = true;
    EXPECT_EQ(Read(10000), "\r\nRING\r\n");
    EXPECT_EQ(Read(100), "") << "one ring per period";
    EXPECT_EQ(Run("ATA\r"), "\r\nCONNECT\r\n");
    call.ended = true;
    EXPECT_EQ(Read(), "\r\nNO CARRIER\r\n");
    EXPECT_FALSE(modem->InCall());
    EXPECT_EQ(call.hangUps, 1);
}

TEST_F(ModemTest, AFarEndThatMovesIsFollowed) {
    Run("ATE0\r");
    EXPECT_EQ(Run("ATD5551212\r"), "");
    EXPECT_EQ(modem->Media().remote.port, 4000);
    call.movedTo.ipv4 = 0x7F000009;
    call.movedTo.port = 4100;
    Read(10);
    EXPECT_EQ(modem->Media().remote.ipv4, 0x7F000009u);
    EXPECT_EQ(modem->Media().remote.port, 4100);
}

TEST_F(ModemTest, LocalTcfIsNeitherSentNorAwaited) {
    options.settings.rateManagement = T38RateManagement::LocalTcf;
    modem = std::make_unique<T31Modem>(line, call, options);
    Run("ATE0\r");
    Run("ATD1\r");
    HearIndicator(IfpIndicator::V21Preamble);
    HearFields(IfpDataType::V21, {{IfpFieldType::HdlcData, {Reverse(0xFF), Reverse(0x13), Reverse(0x80)}},
                                  {IfpFieldType::HdlcFcsOkSigEnd, {}}});
    Read();
    Run("AT+FTH=3\r");
    Run(std::string("\xFF\x13\x83\x00\x10\x03", 6));
    const size_t before = line.packets.size();
    EXPECT_EQ(Run("AT+FTM=146\r"), "\r\nCONNECT\r\n");
    EXPECT_EQ(Run(std::string(2700, '\0') + "\x10\x03"), "\r\nOK\r\n");
    ASSERT_EQ(line.packets.size(), before + 1) << "only the training's indicator";
    EXPECT_TRUE(line.packets.back().packet.isIndicator);
}

class PacedModemTest : public ModemTest {
protected:
    PacedModemTest() : ModemTest(true) {}
};

TEST_F(PacedModemTest, ResultsComeWhenTheLineHasSentTheirFrame) {
    Run("ATE0\r");
    EXPECT_EQ(Run("AT+FTH=3\r"), "") << "a second of flags first";
    EXPECT_EQ(Read(999), "");
    EXPECT_EQ(Read(1), "\r\nCONNECT\r\n");
    // 20 octets, the FCS and a closing flag at 300 bit/s: 640 ms.
    const std::string frame = std::string("\xFF\x13", 2) + std::string(18, 'a') + "\x10\x03";
    EXPECT_EQ(Run(frame), "");
    EXPECT_EQ(Read(639), "");
    EXPECT_EQ(Read(1), "\r\nOK\r\n");
}

TEST_F(PacedModemTest, ImageDataLeavesAtItsRate) {
    Run("ATE0\r");
    Run("AT+FTM=24\r");
    Run(std::string(600, 'a') + "\x10\x03");  // 2 s at 2400 bit/s
    unsigned long carried = 0;
    for (const SentPacket& p : line.packets) {
        for (const Bytes& d : p.data) carried += d.size();
    }
    EXPECT_LT(carried, 600u / 4) << "no more than the first packets at once";
    std::string result;
    for (int i = 0; i < 250 && result.empty(); ++i) result = Read(10);
    EXPECT_EQ(result, "\r\nOK\r\n");
    EXPECT_GE(now, 1000u + 2000u);
}

}  // namespace
