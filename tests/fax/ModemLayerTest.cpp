// The modem layer's pieces that need no modem: DLE transparency across any split of the
// stream, result lines, the +FTM=? list, and the capture file as written to disk.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "fax/capture/CaptureWriter.h"
#include "fax/modem/DleCoding.h"
#include "fax/modem/ModulationCodes.h"
#include "fax/modem/ResultCode.h"

namespace {

using namespace Fax;
using Bytes = std::vector<uint8_t>;

TEST(DleCoding, DoublesDleAndEndsWithDleEtx) {
    const uint8_t data[] = {0x01, kDle, 0x03, kDle, kDle};
    Bytes out;
    AppendDleStuffed(out, data, sizeof data);
    AppendDleEtx(out);
    EXPECT_EQ((Bytes{0x01, kDle, kDle, 0x03, kDle, kDle, kDle, kDle, kDle, kEtx}), out);
}

struct DecodeCase {
    Bytes stream;
    Bytes data;
    size_t taken;  // bytes of the stream up to the end of the block
};

TEST(DleCoding, DecodesEveryPairWhereverTheStreamIsSplit) {
    const DecodeCase cases[] = {
        {{0x41, kDle, kDle, 0x42, kDle, kEtx, 0x0D, 0x0A}, {0x41, kDle, 0x42}, 6},
        {{kDle, kSub, kDle, kEtx}, {kDle, kDle}, 4},
        {{0x01, kDle, 0x2C, 0x02, kDle, kEtx}, {0x01, 0x02}, 6},  // a signal pair carries no data
        {{0x01, 0x02}, {0x01, 0x02}, 2},                          // no end yet
    };
    for (const DecodeCase& c : cases)
        for (size_t split = 0; split <= c.stream.size(); ++split) {
            DleDecoder decoder;
            Bytes out;
            size_t taken = decoder.Feed(c.stream.data(), split, out);
            if (!decoder.Ended()) taken += decoder.Feed(c.stream.data() + split, c.stream.size() - split, out);
            EXPECT_EQ(c.data, out) << "split at " << split;
            EXPECT_EQ(c.taken, taken) << "split at " << split;
            EXPECT_EQ(c.taken < c.stream.size() || c.stream.back() == kEtx, decoder.Ended());
        }
}

TEST(ResultCode, KnowsTheFinalLinesAndNothingElse) {
    const std::pair<const char*, ModemResult> finals[] = {
        {"OK", ModemResult::Ok},
        {"CONNECT", ModemResult::Connect},
        {"ERROR", ModemResult::Error},
        {"NO CARRIER", ModemResult::NoCarrier},
        {"BUSY", ModemResult::Busy},
        {"NO ANSWER", ModemResult::NoAnswer},
        {"NO DIALTONE", ModemResult::NoDialtone},
        {"+FCERROR", ModemResult::FcError},
        {"RING", ModemResult::Ring},
    };
    for (const auto& entry : finals) {
        ModemResult result = ModemResult::TimedOut;
        EXPECT_TRUE(ParseResultLine(entry.first, result)) << entry.first;
        EXPECT_EQ(entry.second, result) << entry.first;
    }
    ModemResult result = ModemResult::TimedOut;
    for (const char* info : {"spandsp", "24,48,96", "OK ", "CONNECTED", ""})
        EXPECT_FALSE(ParseResultLine(info, result)) << info;
}

TEST(ModulationCodes, ReadsTheModemsListAndItsRates) {
    std::vector<unsigned> codes;
    ASSERT_TRUE(ParseModulationList("24,48,72,73,74,96,97,98,121,122,145,146", codes));
    EXPECT_EQ(12u, codes.size());
    for (const T30::SignallingRate& rate : T30::kFallbackOrder) EXPECT_TRUE(ModemHasRate(codes, rate));
    ASSERT_TRUE(ParseModulationList("24,48,72,96", codes));
    EXPECT_FALSE(ModemHasRate(codes, T30::SignallingRate{14400, T30::Modulation::V17}));
    EXPECT_TRUE(ModemHasRate(codes, T30::SignallingRate{9600, T30::Modulation::V29}));
    for (const char* bad : {"", "24,,48", "24;48", "OK", "99999"}) EXPECT_FALSE(ParseModulationList(bad, codes)) << bad;
    EXPECT_EQ(145u, TrainingModulation({14400, T30::Modulation::V17}));
    EXPECT_EQ(146u, PageModulation({14400, T30::Modulation::V17}));
    EXPECT_EQ(96u, TrainingModulation({9600, T30::Modulation::V29}));
}

std::string TempCapturePath() {
    wchar_t folder[MAX_PATH];
    GetTempPathW(MAX_PATH, folder);
    char path[MAX_PATH * 3];
    snprintf(path, sizeof path, "%lscapture-test-%lu.cap", folder, GetCurrentProcessId());
    return path;
}

Bytes ReadAll(const std::string& path) {
    Bytes bytes;
    FILE* file = fopen(path.c_str(), "rb");
    if (file == nullptr) return bytes;
    int c;
    while ((c = fgetc(file)) != EOF) bytes.push_back(static_cast<uint8_t>(c));
    fclose(file);
    return bytes;
}

TEST(CaptureWriter, WritesTheMagicThenStampedRecords) {
    const std::string path = TempCapturePath();
    {
        CaptureWriter capture;
        std::string error;
        ASSERT_TRUE(capture.Open(path, error)) << error;
        const uint8_t at[] = {'A', 'T', '\r'};
        const uint8_t ok[] = {'\r', '\n', 'O', 'K', '\r', '\n'};
        capture.RecordAt(0x0102030405060708ull, CaptureDirection::ToModem, at, sizeof at);
        capture.RecordAt(0x1122334455667788ull, CaptureDirection::FromModem, ok, sizeof ok);
        EXPECT_FALSE(capture.Failed());
    }
    const Bytes expected = {'T',  'W',  'F', 'C', 'A', 'P', '1', '\n', 0x08, 0x07, 0x06, 0x05, 0x04, 0x03, 0x02,
                            0x01, 'T',  3,   0,   0,   0,   'A', 'T',  '\r', 0x88, 0x77, 0x66, 0x55, 0x44, 0x33,
                            0x22, 0x11, 'R', 6,   0,   0,   0,   '\r', '\n', 'O',  'K',  '\r', '\n'};
    EXPECT_EQ(expected, ReadAll(path));
    DeleteFileA(path.c_str());
}

TEST(CaptureWriter, RefusesAPathItCannotCreateAndRecordsNothingUnopened) {
    CaptureWriter capture;
    std::string error;
    EXPECT_FALSE(capture.Open("Z:\\no\\such\\folder\\x.cap", error));
    EXPECT_NE(std::string::npos, error.find("x.cap"));
    EXPECT_FALSE(capture.Open("", error));
    const uint8_t byte = 0;
    capture.Record(CaptureDirection::ToModem, &byte, 1);  // nothing open: nothing happens
    EXPECT_FALSE(capture.IsOpen());
}

}  // namespace
