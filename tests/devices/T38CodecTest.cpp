// The T.38 line's codes without a network: IFP packets in every version, UDPTL datagrams
// with and without redundancy, and the order in which a receiver hands IFPs on when
// datagrams are lost, repeated or late.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "devices/t38/IfpPacket.h"
#include "devices/t38/T38Capture.h"
#include "devices/t38/UdptlPacket.h"
#include "devices/t38/UdptlReceiver.h"

namespace {

using namespace Devices;
using Bytes = std::vector<unsigned char>;

const unsigned kVersions[] = {0, 1, 2, 3};

struct FieldCase {
    IfpFieldType type;
    Bytes data;
};

struct PacketCase {
    const char* name;
    bool isIndicator;
    unsigned value;  // indicator or data type
    std::vector<FieldCase> fields;
};

IfpPacket MakePacket(const PacketCase& c) {
    IfpPacket packet;
    packet.isIndicator = c.isIndicator;
    packet.indicator = static_cast<IfpIndicator>(c.value);
    packet.dataType = static_cast<IfpDataType>(c.value);
    packet.fieldCount = static_cast<unsigned>(c.fields.size());
    for (size_t i = 0; i < c.fields.size(); ++i) {
        packet.fields[i].type = c.fields[i].type;
        packet.fields[i].data = c.fields[i].data.empty() ? nullptr : c.fields[i].data.data();
        packet.fields[i].length = c.fields[i].data.size();
    }
    return packet;
}

bool NeedsExtension(const PacketCase& c) {
    if (c.isIndicator) return c.value >= kIfpRootIndicators;
    if (c.value >= kIfpRootDataTypes) return true;
    for (const FieldCase& f : c.fields) {
        if (static_cast<unsigned>(f.type) >= kIfpRootFieldTypes) return true;
    }
    return false;
}

std::string Describe(const IfpPacket& p) {
    std::string text = p.isIndicator ? IfpIndicatorName(p.indicator) : IfpDataTypeName(p.dataType);
    for (unsigned i = 0; i < p.fieldCount; ++i) {
        text += std::string(" ") + IfpFieldTypeName(p.fields[i].type) + "[";
        text += std::string(reinterpret_cast<const char*>(
                                p.fields[i].data ? p.fields[i].data : reinterpret_cast<const unsigned char*>("")),
                            p.fields[i].length) +
                "]";
    }
    return text;
}

const Bytes kFrame = {0xFF, 0x13, 0x80, 0x00, 0xEE, 0xF8};
const Bytes kImage(300, 0x5A);
const Bytes kLongImage(kMaxPerLength + 1000, 0xA5);

const PacketCase kPackets[] = {
    {"no signal", true, 0, {}},
    {"CED", true, static_cast<unsigned>(IfpIndicator::Ced), {}},
    {"V.21 preamble", true, static_cast<unsigned>(IfpIndicator::V21Preamble), {}},
    {"V.17 14400 long training", true, static_cast<unsigned>(IfpIndicator::V17_14400LongTraining), {}},
    {"V.8 ANSam (extension)", true, static_cast<unsigned>(IfpIndicator::V8Ansam), {}},
    {"V.33 14400 (last extension)", true, static_cast<unsigned>(IfpIndicator::V33_14400Training), {}},
    {"V.21 frame", false, 0, {{IfpFieldType::HdlcData, kFrame}, {IfpFieldType::HdlcFcsOkSigEnd, {}}}},
    {"V.21 frame, two ends",
     false,
     0,
     {{IfpFieldType::HdlcData, kFrame},
      {IfpFieldType::HdlcFcsOk, {}},
      {IfpFieldType::HdlcData, kFrame},
      {IfpFieldType::HdlcFcsBad, {}},
      {IfpFieldType::HdlcSigEnd, {}}}},
    {"bad frame, signal end", false, 0, {{IfpFieldType::HdlcFcsBadSigEnd, {}}}},
    {"image data", false, static_cast<unsigned>(IfpDataType::V17_14400), {{IfpFieldType::T4NonEcmData, kImage}}},
    {"image data and its end",
     false,
     static_cast<unsigned>(IfpDataType::V29_9600),
     {{IfpFieldType::T4NonEcmData, kImage}, {IfpFieldType::T4NonEcmSigEnd, {}}}},
    {"image end alone", false, static_cast<unsigned>(IfpDataType::V27ter4800), {{IfpFieldType::T4NonEcmSigEnd, {}}}},
    {"ECM frame at 14400",
     false,
     static_cast<unsigned>(IfpDataType::V17_14400),
     {{IfpFieldType::HdlcData, kImage}, {IfpFieldType::HdlcFcsOk, {}}}},
    {"data without fields", false, static_cast<unsigned>(IfpDataType::V21), {}},
    {"long field", false, static_cast<unsigned>(IfpDataType::V17_9600), {{IfpFieldType::T4NonEcmData, kLongImage}}},
    {"V.33 data (extension)",
     false,
     static_cast<unsigned>(IfpDataType::V33_14400),
     {{IfpFieldType::T4NonEcmData, kImage}}},
    {"CM message (extension)",
     false,
     static_cast<unsigned>(IfpDataType::V8),
     {{IfpFieldType::CmMessage, {0x31, 0x32}}}},
    {"V34 rate (last extension)",
     false,
     static_cast<unsigned>(IfpDataType::V34PrimaryRate),
     {{IfpFieldType::V34Rate, {0x31}}, {IfpFieldType::HdlcSigEnd, {}}}},
};

class IfpPackets : public ::testing::TestWithParam<PacketCase> {};

TEST_P(IfpPackets, DecodeToThemselvesInEveryVersionThatCanSayThem) {
    const PacketCase& c = GetParam();
    const IfpPacket packet = MakePacket(c);
    for (unsigned version : kVersions) {
        SCOPED_TRACE("version " + std::to_string(version));
        Bytes octets(kLongImage.size() + 64);
        const unsigned long length = EncodeIfp(packet, version, octets.data(), octets.size());
        if (version == 0 && NeedsExtension(c)) {
            EXPECT_EQ(length, 0u) << "version 0 has no extension values";
            // What a later version says is not a version 0 packet.
            const unsigned long later = EncodeIfp(packet, 1, octets.data(), octets.size());
            IfpPacket back;
            EXPECT_FALSE(DecodeIfp(octets.data(), later, 0, back) && Describe(back) == Describe(packet));
            continue;
        }
        ASSERT_GT(length, 0u);
        IfpPacket back;
        ASSERT_TRUE(DecodeIfp(octets.data(), length, version, back));
        EXPECT_EQ(Describe(back), Describe(packet));
        // One octet short of room, the encoder says so instead of writing past it.
        EXPECT_EQ(EncodeIfp(packet, version, octets.data(), length - 1), 0u);
        // Every cut and one octet too many are not a packet.
        octets[length] = 0;
        EXPECT_FALSE(DecodeIfp(octets.data(), length + 1, version, back));
        for (unsigned long cut = 0; cut < length; cut += (length > 64 ? 97 : 1)) {
            EXPECT_FALSE(DecodeIfp(octets.data(), cut, version, back)) << "cut at " << cut;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, IfpPackets, ::testing::ValuesIn(kPackets));

// The octets T.38's ASN.1 gives (aligned PER), written out bit by bit: the presence bit of
// the data field, the choice of message, the extension bit and the enumeration's value,
// then per field its data's presence, its type and 16 bits of length minus one.
struct Octets {
    const char* name;
    unsigned version;
    PacketCase packet;
    Bytes expected;
};

const Octets kKnownOctets[] = {
    {"CED: 0 0 0 0010 0", 0, {"", true, 2, {}}, {0b00000100}},
    {"V.8 signal: 0 0 1 0 000001 (padding)", 1, {"", true, 17, {}}, {0b00100000, 0b01000000}},
    {"V.21 HDLC data",
     1,
     {"", false, 0, {{IfpFieldType::HdlcData, {0xFF}}}},
     {0b11000000, 0x01, 0b10000000, 0x00, 0x00, 0xFF}},
    {"version 0: two fields without data share an octet",
     0,
     {"", false, 0, {{IfpFieldType::HdlcFcsOk, {}}, {IfpFieldType::HdlcSigEnd, {}}}},
     {0b11000000, 0x02, 0b00100001}},
    {"version 1: each field without data in its own octet",
     1,
     {"", false, 0, {{IfpFieldType::HdlcFcsOk, {}}, {IfpFieldType::HdlcSigEnd, {}}}},
     {0b11000000, 0x02, 0b00010000, 0b00001000}},
    {"image end at V.17 14400",
     2,
     {"", false, 8, {{IfpFieldType::T4NonEcmSigEnd, {}}}},
     {0b11010000, 0x01, 0b00111000}},
};

class IfpOctets : public ::testing::TestWithParam<Octets> {};

TEST_P(IfpOctets, AreThoseOfTheAsn1) {
    const Octets& c = GetParam();
    Bytes octets(64);
    const unsigned long length = EncodeIfp(MakePacket(c.packet), c.version, octets.data(), octets.size());
    octets.resize(length);
    EXPECT_EQ(octets, c.expected);
    IfpPacket back;
    ASSERT_TRUE(DecodeIfp(c.expected.data(), c.expected.size(), c.version, back));
    EXPECT_EQ(Describe(back), Describe(MakePacket(c.packet)));
}

INSTANTIATE_TEST_SUITE_P(Layouts, IfpOctets, ::testing::ValuesIn(kKnownOctets));

TEST(IfpPacketsRefused, WhatNoPeerMaySay) {
    const std::vector<std::pair<const char*, Bytes>> refused = {
        {"nothing", {}},
        {"indicator with a data field", {0b10000100}},
        {"indicator past the extension's values", {0b00100001, 0b11000000}},
        {"data type past the extension's values", {0b01100001, 0b11000000}},
        {"a large extension number", {0b00110000, 0x00}},
        {"root data type 9 and more", {0b01010010}},
        {"field count zero", {0b11000000, 0x00}},
        {"more fields than taken", {0b11000000, static_cast<unsigned char>(kMaxIfpFields + 1)}},
        {"fragmented field count", {0b11000000, 0xC1}},
        {"field data longer than the packet", {0b11000000, 0x01, 0b10000000, 0x00, 0x05, 0xFF}},
    };
    for (const auto& [name, octets] : refused) {
        IfpPacket packet;
        for (unsigned version : kVersions) {
            EXPECT_FALSE(DecodeIfp(octets.data(), octets.size(), version, packet)) << name << ", version " << version;
        }
    }
    IfpPacket tooMany;
    tooMany.isIndicator = false;
    tooMany.fieldCount = kMaxIfpFields + 1;
    unsigned char out[256];
    EXPECT_EQ(EncodeIfp(tooMany, 1, out, sizeof out), 0u);
}

// UDPTL datagrams.
Bytes Ifp(unsigned char tag, size_t length) { return Bytes(length, tag); }

struct DatagramCase {
    unsigned short sequence;
    size_t primaryLength;
    unsigned redundancy;
};

class UdptlDatagrams : public ::testing::TestWithParam<DatagramCase> {};

TEST_P(UdptlDatagrams, DecodeToThemselves) {
    const DatagramCase& c = GetParam();
    std::vector<Bytes> ifps;
    for (unsigned i = 0; i <= c.redundancy; ++i)
        ifps.push_back(Ifp(static_cast<unsigned char>(i + 1), c.primaryLength + i));
    UdptlPacket packet;
    packet.sequence = c.sequence;
    packet.primary = {ifps[0].data(), ifps[0].size()};
    packet.recoveryCount = c.redundancy;
    for (unsigned i = 0; i < c.redundancy; ++i) packet.recovery[i] = {ifps[i + 1].data(), ifps[i + 1].size()};
    Bytes octets(64 * 1024);
    const unsigned long length = EncodeUdptl(packet, octets.data(), octets.size());
    ASSERT_GT(length, 0u);
    UdptlPacket back;
    ASSERT_TRUE(DecodeUdptl(octets.data(), length, back));
    EXPECT_EQ(back.sequence, c.sequence);
    EXPECT_FALSE(back.fec);
    ASSERT_EQ(back.recoveryCount, c.redundancy);
    EXPECT_EQ(Bytes(back.primary.data, back.primary.data + back.primary.length), ifps[0]);
    for (unsigned i = 0; i < c.redundancy; ++i) {
        EXPECT_EQ(Bytes(back.recovery[i].data, back.recovery[i].data + back.recovery[i].length), ifps[i + 1]);
    }
    EXPECT_EQ(EncodeUdptl(packet, octets.data(), length - 1), 0u);
    for (unsigned long cut = 0; cut < length; cut += (length > 64 ? 61 : 1)) {
        EXPECT_FALSE(DecodeUdptl(octets.data(), cut, back)) << "cut at " << cut;
    }
}

INSTANTIATE_TEST_SUITE_P(Shapes, UdptlDatagrams,
                         ::testing::Values(DatagramCase{0, 1, 0}, DatagramCase{1, 5, 1}, DatagramCase{65535, 127, 3},
                                           DatagramCase{300, 128, 3}, DatagramCase{7, 400, kMaxUdptlRecovery},
                                           DatagramCase{9, kMaxPerLength - 1, 1}));

TEST(UdptlFec, IsParsed) {
    // Sequence 0x0102, primary "CED", FEC over a span of 3 packets, two parity entries.
    const Bytes octets = {0x01, 0x02, 0x01, 0x04, 0x80, 0x01, 0x03, 0x02, 0x02, 0xAA, 0xBB, 0x01, 0xCC};
    UdptlPacket packet;
    ASSERT_TRUE(DecodeUdptl(octets.data(), octets.size(), packet));
    EXPECT_EQ(packet.sequence, 0x0102);
    EXPECT_TRUE(packet.fec);
    EXPECT_EQ(packet.fecSpan, 3u);
    ASSERT_EQ(packet.recoveryCount, 2u);
    EXPECT_EQ(Bytes(packet.recovery[1].data, packet.recovery[1].data + packet.recovery[1].length), Bytes{0xCC});
    const Bytes emptyPrimary = {0x00, 0x01, 0x00, 0x00, 0x00};
    EXPECT_FALSE(DecodeUdptl(emptyPrimary.data(), emptyPrimary.size(), packet));
}

// The receiver's order.
class Journal : public IfpSink {
public:
    void OnIfp(unsigned short sequence, const unsigned char* ifp, unsigned long length, bool recovered) override {
        EXPECT_EQ(length, 1u);
        EXPECT_EQ(ifp[0], static_cast<unsigned char>(sequence));
        text += (recovered ? "r" : "") + std::to_string(sequence) + " ";
    }
    void OnLost(unsigned short sequence, unsigned long count) override {
        text += "lost" + std::to_string(count) + "@" + std::to_string(sequence) + " ";
    }
    std::string text;
};

struct ArrivalCase {
    const char* name;
    unsigned redundancy;
    std::vector<unsigned short> arrivals;
    const char* delivered;
    UdptlCounts counts;
};

class UdptlArrivals : public ::testing::TestWithParam<ArrivalCase> {};

TEST_P(UdptlArrivals, GiveEachIfpOnceInOrder) {
    const ArrivalCase& c = GetParam();
    // Each IFP is one octet: its sequence number's low octet.
    std::vector<Bytes> store(65536);
    UdptlReceiver receiver;
    Journal journal;
    for (unsigned short sequence : c.arrivals) {
        UdptlPacket packet;
        packet.sequence = sequence;
        Bytes& primary = store[sequence];
        primary = {static_cast<unsigned char>(sequence)};
        packet.primary = {primary.data(), 1};
        for (unsigned i = 0; i < c.redundancy; ++i) {
            Bytes& older = store[static_cast<unsigned short>(sequence - 1 - i)];
            older = {static_cast<unsigned char>(sequence - 1 - i)};
            packet.recovery[i] = {older.data(), 1};
        }
        packet.recoveryCount = c.redundancy;
        receiver.Take(packet, journal);
    }
    EXPECT_EQ(journal.text, c.delivered);
    EXPECT_EQ(receiver.Counts().datagrams, c.arrivals.size());
    EXPECT_EQ(receiver.Counts().recovered, c.counts.recovered);
    EXPECT_EQ(receiver.Counts().lost, c.counts.lost);
    EXPECT_EQ(receiver.Counts().dropped, c.counts.dropped);
    EXPECT_EQ(receiver.Counts().restarts, c.counts.restarts);
}

UdptlCounts Counts(unsigned long recovered, unsigned long lost, unsigned long dropped, unsigned long restarts) {
    UdptlCounts counts;
    counts.recovered = recovered;
    counts.lost = lost;
    counts.dropped = dropped;
    counts.restarts = restarts;
    return counts;
}

INSTANTIATE_TEST_SUITE_P(
    Lines, UdptlArrivals,
    ::testing::Values(
        ArrivalCase{"in order", 0, {5, 6, 7}, "5 6 7 ", Counts(0, 0, 0, 0)},
        ArrivalCase{"one lost, no redundancy", 0, {5, 7}, "5 lost1@6 7 ", Counts(0, 1, 0, 0)},
        ArrivalCase{"one lost, recovered", 2, {5, 7}, "5 r6 7 ", Counts(1, 0, 0, 0)},
        ArrivalCase{"three lost, two recovered", 2, {1, 5}, "1 lost1@2 r3 r4 5 ", Counts(2, 1, 0, 0)},
        ArrivalCase{"repeat and late dropped", 3, {5, 6, 6, 4, 7}, "5 6 7 ", Counts(0, 0, 2, 0)},
        ArrivalCase{"reordered: the late one is had from redundancy", 1, {5, 7, 6, 8}, "5 r6 7 8 ", Counts(1, 0, 1, 0)},
        ArrivalCase{"across the wrap", 1, {65534, 0, 1}, "65534 r65535 0 1 ", Counts(1, 0, 0, 0)},
        ArrivalCase{"a jump is a restart", 3, {5, 6, 5000, 5001}, "5 6 5000 5001 ", Counts(0, 0, 0, 1)}));

// The line's capture: records as written decode to themselves; a cut record and an unknown
// kind end the reading.
TEST(T38CaptureRecords, DecodeToThemselvesAndStopAtACut) {
    const Bytes ifp = {0xC0, 0x01, 0x80, 0x00, 0x00, 0xFF};
    Bytes file(kT38CaptureMagic, kT38CaptureMagic + sizeof kT38CaptureMagic);
    file.push_back(2);
    const T38Record written[] = {{0x0102030405060708ull, kT38RecordSent, 0, 7, 6, nullptr},
                                 {1, kT38RecordReceived, kT38RecordRecovered, 65535, 6, nullptr},
                                 {2, kT38RecordLost, 0, 9, 3, nullptr}};
    for (const T38Record& record : written) {
        unsigned char header[kT38RecordHeaderOctets];
        EncodeT38RecordHeader(record, header);
        file.insert(file.end(), header, header + sizeof header);
        if (record.kind != kT38RecordLost) file.insert(file.end(), ifp.begin(), ifp.end());
    }
    unsigned version = 0;
    ASSERT_TRUE(IsT38Capture(file.data(), file.size(), &version));
    EXPECT_EQ(version, 2u);
    unsigned long at = kT38CaptureHeaderOctets;
    for (const T38Record& expected : written) {
        T38Record record;
        const unsigned long used = DecodeT38Record(file.data() + at, file.size() - at, record);
        ASSERT_GT(used, 0u);
        EXPECT_EQ(record.timeUs, expected.timeUs);
        EXPECT_EQ(record.kind, expected.kind);
        EXPECT_EQ(record.flags, expected.flags);
        EXPECT_EQ(record.sequence, expected.sequence);
        EXPECT_EQ(record.length, expected.length);
        if (record.kind != kT38RecordLost) {
            EXPECT_EQ(Bytes(record.ifp, record.ifp + record.length), ifp);
        }
        // Every cut of the record is no record.
        for (unsigned long cut = 0; cut < used; ++cut) EXPECT_EQ(DecodeT38Record(file.data() + at, cut, record), 0u);
        at += used;
    }
    Bytes unknown(kT38RecordHeaderOctets, 0);
    unknown[8] = 'X';
    T38Record record;
    EXPECT_EQ(DecodeT38Record(unknown.data(), unknown.size(), record), 0u);
    EXPECT_FALSE(IsT38Capture(reinterpret_cast<const unsigned char*>("TWFCAP1\n "), 9, &version));
}

}  // namespace
