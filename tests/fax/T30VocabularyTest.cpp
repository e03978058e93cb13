// T.30's vocabulary against frames seen on a real line (iaxmodem and efax) and T.30's tables.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fax/t30/FaxParameters.h"
#include "fax/t30/Fcs.h"
#include "fax/t30/Frame.h"
#include "fax/t30/FrameControl.h"
#include "fax/t30/FrameDescription.h"
#include "fax/t30/StationId.h"

namespace {

using namespace Fax::T30;

struct FcfCase {
    uint8_t octet;
    const char* name;
    bool carriesX;
};

TEST(FrameControl, NamesTheOctetsOfTheLine) {
    const FcfCase cases[] = {
        {0x80, "DIS", false},     {0x81, "DTC", false}, {0x40, "CSI", false}, {0x41, "CIG", false},
        {0x20, "NSF", false},     {0x82, "DCS", true},  {0x83, "DCS", true},  {0x43, "TSI", true},
        {0x84, "CFR", true},      {0x44, "FTT", true},  {0x8C, "MCF", true},  {0x4C, "RTN", true},
        {0xCD, "RTP", true},      {0x4F, "MPS", true},  {0x2F, "EOP", true},  {0x8E, "EOM", true},
        {0xFB, "DCN", true},      {0xFA, "DCN", true},  {0x1B, "CRP", true},  {0x00, "unknown", false},
        {0x7F, "unknown", false},
    };
    for (const FcfCase& c : cases) {
        SCOPED_TRACE(c.octet);
        EXPECT_STREQ(c.name, FcfName(c.octet));
        EXPECT_EQ(c.carriesX, CarriesXBit(c.octet));
        EXPECT_EQ(c.name != std::string("unknown"), IsKnownFcf(c.octet));
    }
    EXPECT_EQ(kDcs, FcfKind(kDcs | kXBit));
    EXPECT_EQ(kDtc, FcfKind(kDtc));  // DTC's first bit is no X bit: it tells DTC from DIS
}

struct FcsCase {
    std::vector<uint8_t> frame;
    uint8_t low, high;
};

TEST(Fcs, MatchesTheModemsFrameCheckSequence) {
    std::vector<uint8_t> tsi = {0xFF, 0x03, 0x43};
    tsi.insert(tsi.end(), 20, ' ');
    // As iaxmodem passed them on after the frames (efax's TSI of blanks, its DCS).
    const FcsCase cases[] = {{tsi, 0x91, 0x96}, {{0xFF, 0x13, 0x83, 0x00, 0x62, 0x78}, 0xA0, 0x02}};
    for (const FcsCase& c : cases) {
        uint16_t fcs = FrameCheckSequence(c.frame.data(), c.frame.size());
        EXPECT_EQ(c.low, fcs & 0xFF);
        EXPECT_EQ(c.high, fcs >> 8);
        std::vector<uint8_t> received = c.frame;
        received.push_back(c.low);
        received.push_back(c.high);
        EXPECT_TRUE(EndsWithValidFcs(received.data(), received.size()));
        EXPECT_EQ(c.frame, StripFcs(received.data(), received.size()).bytes);
        received[3] ^= 0x10;
        EXPECT_FALSE(EndsWithValidFcs(received.data(), received.size()));
        EXPECT_EQ(received, StripFcs(received.data(), received.size()).bytes);  // no FCS: kept whole
    }
}

TEST(FaxParameters, ReadsTheDcsEfaxSentFor14400Fine) {
    const uint8_t fif[] = {0x00, 0x62, 0x78};
    Settings settings;
    ASSERT_TRUE(ParseDcsFif(fif, sizeof fif, settings));
    EXPECT_EQ(14400u, settings.rate.bitsPerSecond);
    EXPECT_EQ(Modulation::V17, settings.rate.modulation);
    EXPECT_TRUE(settings.fine);
    EXPECT_EQ(unsigned(kWidth1728), settings.widthCode);
    EXPECT_EQ(unsigned(kLengthUnlimited), settings.lengthCode);
    EXPECT_EQ(0u, settings.scanTimeMs);
    EXPECT_EQ(std::vector<uint8_t>(fif, fif + 3), BuildDcsFif(settings));
}

TEST(FaxParameters, DcsRoundTripsEveryRateResolutionAndScanTime) {
    const SignallingRate rates[] = {{14400, Modulation::V17},   {12000, Modulation::V17},  {9600, Modulation::V17},
                                    {7200, Modulation::V17},    {9600, Modulation::V29},   {7200, Modulation::V29},
                                    {4800, Modulation::V27ter}, {2400, Modulation::V27ter}};
    for (const SignallingRate& rate : rates)
        for (unsigned ms : {0u, 5u, 10u, 20u, 40u})
            for (bool fine : {false, true}) {
                Settings sent;
                sent.rate = rate;
                sent.fine = fine;
                sent.scanTimeMs = ms;
                sent.lengthCode = kLengthUnlimited;
                std::vector<uint8_t> fif = BuildDcsFif(sent);
                Settings read;
                ASSERT_TRUE(ParseDcsFif(fif.data(), fif.size(), read));
                EXPECT_TRUE(read.rate == rate);
                EXPECT_EQ(fine, read.fine);
                EXPECT_EQ(ms, read.scanTimeMs);
                EXPECT_EQ(unsigned(kLengthUnlimited), read.lengthCode);
            }
}

TEST(FaxParameters, RefusesShortOrInvalidFields) {
    const uint8_t shortField[] = {0x00, 0x62};
    const uint8_t reservedRate[] = {0x00, 0x12, 0x00};  // bits 11-14 = 0010
    const uint8_t reservedScan[] = {0x00, 0x02, 0x30};  // bits 21-23 = 110 (only DIS has it)
    Settings settings;
    Capabilities caps;
    EXPECT_FALSE(ParseDcsFif(shortField, sizeof shortField, settings));
    EXPECT_FALSE(ParseDcsFif(reservedRate, sizeof reservedRate, settings));
    EXPECT_FALSE(ParseDcsFif(reservedScan, sizeof reservedScan, settings));
    EXPECT_FALSE(ParseDisFif(shortField, sizeof shortField, caps));
    EXPECT_FALSE(ParseDisFif(nullptr, 3, caps));
}

struct RateOfferCase {
    uint8_t rateBits;  // bits 11-14 of a DIS, shifted into place in its second octet
    std::vector<unsigned> offered;
};

TEST(FaxParameters, DisOffersTheRatesOfItsModulations) {
    const RateOfferCase cases[] = {
        {0x00, {2400}},
        {0x08, {4800, 2400}},
        {0x04, {9600, 7200, 2400}},
        {0x0C, {9600, 7200, 4800, 2400}},
        {0x2C, {14400, 12000, 9600, 7200, 4800, 2400}},
    };
    for (const RateOfferCase& c : cases) {
        const uint8_t fif[] = {0x00, static_cast<uint8_t>(0x02 | c.rateBits), 0x00};
        Capabilities caps;
        ASSERT_TRUE(ParseDisFif(fif, sizeof fif, caps));
        std::vector<unsigned> offered;
        for (const SignallingRate& rate : kFallbackOrder)
            if (Supports(caps, rate)) offered.push_back(rate.bitsPerSecond);
        EXPECT_EQ(c.offered, offered);
    }
}

TEST(FaxParameters, DisRoundTrips) {
    Capabilities caps;
    caps.v17 = caps.v29 = caps.v27ter = caps.fine = true;
    caps.lengthCode = kLengthUnlimited;
    caps.scanCode = 3;
    caps.ecm = true;
    std::vector<uint8_t> fif = BuildDisFif(caps);
    ASSERT_EQ(4u, fif.size());
    Capabilities read;
    ASSERT_TRUE(ParseDisFif(fif.data(), fif.size(), read));
    EXPECT_TRUE(read.v17 && read.v29 && read.v27ter && read.fine && read.ecm && read.canReceive);
    EXPECT_EQ(unsigned(kLengthUnlimited), read.lengthCode);
    EXPECT_EQ(3u, read.scanCode);
}

TEST(FaxParameters, DisNamesEveryCodingAndFeatureOffered) {
    // Bits 9, 10, 11, 12, 15, 16; 27, 31; 36; 41; 68, 69; 78, each extension bit set up to there.
    const uint8_t offered[] = {0x00, 0xCF, 0xF8, 0xC4, 0x88, 0x81, 0x80, 0x80, 0x98, 0x20};
    Capabilities caps;
    ASSERT_TRUE(ParseDisFif(offered, sizeof offered, caps));
    EXPECT_TRUE(caps.twoDimensional && caps.mmr && caps.ecm && caps.jbig && caps.jpeg && caps.colour &&
                caps.superfine && caps.readyToTransmit);
    const std::string text = DescribeCapabilities(caps);
    for (const char* name : {", 2-D (MR)", ", MMR", ", ECM", ", JBIG", ", JPEG", ", colour", ", superfine", "polling"})
        EXPECT_NE(std::string::npos, text.find(name)) << name << " in " << text;
    // The same octets without the extension bit of octet 3: nothing beyond bit 24 counts.
    uint8_t cut[sizeof offered];
    std::copy(offered, offered + sizeof offered, cut);
    cut[2] &= 0x7F;
    Capabilities basic;
    ASSERT_TRUE(ParseDisFif(cut, sizeof cut, basic));
    EXPECT_FALSE(basic.mmr || basic.ecm || basic.jbig || basic.jpeg || basic.colour || basic.superfine);
    EXPECT_EQ(std::string::npos, DescribeCapabilities(basic).find("MMR"));
    // Our own DIS offers MMR only beside ECM's octet.
    Capabilities ours;
    ours.ecm = ours.mmr = true;
    const std::vector<uint8_t> built = BuildDisFif(ours);
    Capabilities back;
    ASSERT_TRUE(ParseDisFif(built.data(), built.size(), back));
    EXPECT_TRUE(back.mmr && back.ecm);
}

TEST(FaxParameters, DcsCarriesTheCodingChosen) {
    struct CodingCase {
        bool twoDimensional, mmr, ecm;
        const char* name;
    };
    const CodingCase cases[] = {{false, false, false, ", MH,"},
                                {true, false, false, ", MR,"},
                                {true, false, true, ", MR,"},
                                {false, true, true, ", MMR,"}};
    for (const CodingCase& c : cases) {
        Settings settings;
        settings.twoDimensional = c.twoDimensional;
        settings.mmr = c.mmr;
        settings.ecm = c.ecm;
        const std::vector<uint8_t> fif = BuildDcsFif(settings);
        Settings read;
        ASSERT_TRUE(ParseDcsFif(fif.data(), fif.size(), read));
        EXPECT_EQ(c.twoDimensional, read.twoDimensional) << c.name;
        EXPECT_EQ(c.mmr, read.mmr) << c.name;
        EXPECT_EQ(c.ecm, read.ecm) << c.name;
        EXPECT_NE(std::string::npos, DescribeSettings(read).find(c.name)) << DescribeSettings(read);
    }
}

struct ScanCase {
    unsigned code, standardMs, fineMs;
};

TEST(FaxParameters, DisScanTimesHalveForFineWhereTheCodeSaysSo) {
    const ScanCase cases[] = {{0, 20, 20}, {1, 5, 5},   {2, 10, 10}, {3, 20, 10},
                              {4, 40, 40}, {5, 40, 20}, {6, 10, 5},  {7, 0, 0}};
    for (const ScanCase& c : cases) {
        EXPECT_EQ(c.standardMs, ScanTimeMs(c.code, false)) << c.code;
        EXPECT_EQ(c.fineMs, ScanTimeMs(c.code, true)) << c.code;
    }
}

TEST(StationId, GoesOnTheLineLastCharacterFirst) {
    std::vector<uint8_t> fif = EncodeStationId("+1 555 1212");
    ASSERT_EQ(kStationIdLength, fif.size());
    EXPECT_EQ("         2121 555 1+", std::string(fif.begin(), fif.end()));
    EXPECT_EQ("+1 555 1212", DecodeStationId(fif.data(), fif.size()));
    std::vector<uint8_t> blanks(20, ' ');
    EXPECT_EQ("", DecodeStationId(blanks.data(), blanks.size()));
    const uint8_t odd[] = {'1', 0x01, 'A'};
    EXPECT_EQ("A?1", DecodeStationId(odd, sizeof odd));
}

TEST(StationId, RefusesLongOrNonAsciiIds) {
    std::string reason;
    EXPECT_TRUE(IsValidStationId("12345678901234567890", reason));
    EXPECT_FALSE(IsValidStationId("123456789012345678901", reason));
    EXPECT_NE(std::string::npos, reason.find("20"));
    EXPECT_FALSE(IsValidStationId("caf\xc3\xa9", reason));
    EXPECT_FALSE(IsValidStationId("tab\there", reason));
}

struct DescriptionCase {
    std::vector<uint8_t> bytes;
    const char* text;
};

TEST(FrameDescription, SpellsOutFrames) {
    std::vector<uint8_t> csi = {0xFF, 0x03, 0x40};
    std::vector<uint8_t> id = EncodeStationId("+49 30 1234");
    csi.insert(csi.end(), id.begin(), id.end());
    const DescriptionCase cases[] = {
        {{0xFF, 0x13, 0x83, 0x00, 0x62, 0x78, 0xA0, 0x02},
         "DCS (final, X=1): 14400 bit/s V.17, fine, MH, width 1728, length unlimited, scan 0 ms [FCS a0 02]"},
        {{0xFF, 0x13, 0x80, 0x00, 0x4E, 0x78},
         "DIS (final): rates 9600,7200,4800,2400 bit/s, fine, width 1728, length unlimited, scan 0/0 ms"},
        {csi, "CSI (not final): \"+49 30 1234\""},
        {{0xFF, 0x13, 0x8C}, "MCF (final, X=0)"},
        {{0xFF, 0x13, 0xFB}, "DCN (final, X=1)"},
        {{0xFF, 0x13, 0x7F, 0x01}, "unknown FCF 7f (final): 01"},
        {{0x12, 0x34}, "not a T.30 frame: 12 34"},
    };
    for (const DescriptionCase& c : cases) EXPECT_EQ(c.text, DescribeFrameBytes(c.bytes.data(), c.bytes.size()));
    EXPECT_EQ("no frame", DescribeFrameBytes(nullptr, 4));
}

}  // namespace
