// The six bulk operations on one thread, against the scripted device double: what the
// library asks of the device, in which order, on which objects, and what it reports.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/bulk/BulkLibrary.h"
#include "tests/bulk/DeviceJournal.h"

namespace BulkTests {
namespace {

using Steps = std::vector<std::string>;

constexpr int kFailure = static_cast<int>(0x80004005);
const Steps kObtainStream{"CreateStream(0)", "SetTimeoutA(18000)", "SetTimeoutB(1000)", "SetTimeoutC(3000)"};

Steps Join(std::initializer_list<Steps> parts) {
    Steps all;
    for (const Steps& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

class BulkChannel : public ::testing::Test {
protected:
    void SetUp() override {
        bulk = std::make_unique<BulkLibrary>();
        bulk->LocateChannelRecords(device);
        device.Reset();
    }
    void TearDown() override {
        bulk->CloseBulk();
        bulk.reset();
    }

    // Opens a channel with nothing scripted and forgets the calls it made.
    void OpenQuietChannel() {
        ASSERT_TRUE(bulk->OpenBulk("COM1"));
        mark = device.CallCount();
    }
    std::vector<DeviceCall> NewCalls() const { return device.CallsFrom(mark); }

    DeviceJournal device;
    std::unique_ptr<BulkLibrary> bulk;
    size_t mark = 0;
};

TEST_F(BulkChannel, OpenBulkOnTheLoadingThreadMakesItsRecordAndOpensTheStream) {
    EXPECT_EQ(bulk->ThreadRecord(), nullptr) << "process attach makes no record for the loading thread";

    EXPECT_TRUE(bulk->OpenBulk("COM1"));

    const auto calls = device.Calls();
    EXPECT_EQ(Describe(calls), Join({{"CreateAddress"}, kObtainStream, {"Open", "Read(2048)"}}));
    const DeviceCall* address = FindCall(calls, DEVICE_CREATE_ADDRESS);
    const DeviceCall* stream = FindCall(calls, DEVICE_CREATE_STREAM);
    ASSERT_NE(address, nullptr);
    ASSERT_NE(stream, nullptr);
    for (const DeviceCall& call : calls) {
        if (call.op == DEVICE_CREATE_ADDRESS) continue;
        EXPECT_EQ(call.thisValid, 1u) << Describe(call);
        EXPECT_EQ(call.objectId, call.op == DEVICE_CREATE_STREAM ? address->createdId : stream->createdId)
            << Describe(call);
    }
    const SeenChannelRecord* record = bulk->ThreadRecord();
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(record->address), address->createdPointer);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(record->stream), stream->createdPointer);
    EXPECT_EQ(record->unused1, nullptr);
    EXPECT_EQ(record->unused2, nullptr);
}

TEST_F(BulkChannel, CloseBulkDisposesStreamThenAddressAndFreesTheRecord) {
    OpenQuietChannel();

    EXPECT_TRUE(bulk->CloseBulk());

    const auto calls = NewCalls();
    EXPECT_EQ(Describe(calls), (Steps{"Dispose(stream)", "Dispose(address)"}));
    for (const DeviceCall& call : calls) EXPECT_EQ(call.thisValid, 1u) << "Dispose reached the IDisposable part";
    EXPECT_EQ(device.LiveObjects(DEVICE_KIND_STREAM), 0);
    EXPECT_EQ(device.LiveObjects(DEVICE_KIND_ADDRESS), 0);
    EXPECT_EQ(bulk->ThreadRecord(), nullptr);

    const size_t afterFirst = device.CallCount();
    EXPECT_TRUE(bulk->CloseBulk()) << "a second CloseBulk";
    EXPECT_EQ(device.CallCount(), afterFirst) << "a second CloseBulk calls nothing";
}

TEST_F(BulkChannel, CloseBulkOfAnAddressWithoutStreamObtainsOneAndDisposesIt) {
    device.QueueResult(DEVICE_CREATE_STREAM, kFailure, 0);
    device.QueueResult(DEVICE_CREATE_STREAM, kFailure, 1);
    EXPECT_FALSE(bulk->OpenBulk("COM1"));
    mark = device.CallCount();

    EXPECT_TRUE(bulk->CloseBulk());

    EXPECT_EQ(Describe(NewCalls()), Join({kObtainStream, {"Dispose(stream)", "Dispose(address)"}}));
    EXPECT_EQ(device.LiveObjects(DEVICE_KIND_STREAM), 0);
    EXPECT_EQ(device.LiveObjects(DEVICE_KIND_ADDRESS), 0);
}

// What OpenBulk asks of the device under each script, and what it reports.
struct OpenScript {
    const char* name;
    std::vector<std::pair<DeviceOp, unsigned>> failures;  // operation (selector) that fails once
    Steps expected;
    bool result;
    int liveAddresses;
    int liveStreams;
};

class OpenBulkScripts : public BulkChannel, public ::testing::WithParamInterface<OpenScript> {};

TEST_P(OpenBulkScripts, CallsTheDeviceInOrder) {
    for (const auto& [op, selector] : GetParam().failures) device.QueueResult(op, kFailure, selector);

    EXPECT_EQ(bulk->OpenBulk("COM2"), GetParam().result ? 1 : 0);

    EXPECT_EQ(Describe(device.Calls()), GetParam().expected);
    EXPECT_EQ(device.LiveObjects(DEVICE_KIND_ADDRESS), GetParam().liveAddresses) << "a failed OpenBulk closes nothing";
    EXPECT_EQ(device.LiveObjects(DEVICE_KIND_STREAM), GetParam().liveStreams);
}

const Steps kSelectorOneStream{"CreateStream(0)", "CreateStream(1)", "SetTimeoutA(18000)", "SetTimeoutB(1000)",
                               "SetTimeoutC(3000)"};

INSTANTIATE_TEST_SUITE_P(
    Scripts, OpenBulkScripts,
    ::testing::Values(
        OpenScript{"AllSucceed", {}, Join({{"CreateAddress"}, kObtainStream, {"Open", "Read(2048)"}}), true, 1, 1},
        OpenScript{"NullAddress", {{DEVICE_CREATE_ADDRESS, 0}}, {"CreateAddress"}, false, 0, 0},
        OpenScript{"SelectorOneAfterSelectorZeroFails",
                   {{DEVICE_CREATE_STREAM, 0}},
                   Join({{"CreateAddress"}, kSelectorOneStream, {"Open", "Read(2048)"}}),
                   true,
                   1,
                   1},
        OpenScript{"BothSelectorsFail",
                   {{DEVICE_CREATE_STREAM, 0}, {DEVICE_CREATE_STREAM, 1}},
                   {"CreateAddress", "CreateStream(0)", "CreateStream(1)"},
                   false,
                   1,
                   0},
        OpenScript{"OpenFailsYetTheFlushRuns",
                   {{DEVICE_OPEN, 0}},
                   Join({{"CreateAddress"}, kObtainStream, {"Open", "Read(2048)"}}),
                   false,
                   1,
                   1}),
    [](const ::testing::TestParamInfo<OpenScript>& info) { return std::string(info.param.name); });

TEST_F(BulkChannel, AfterANullAddressTheOtherOperationsSeeNoChannel) {
    device.QueueResult(DEVICE_CREATE_ADDRESS, kFailure);
    EXPECT_FALSE(bulk->OpenBulk("COM3"));
    const SeenChannelRecord* record = bulk->ThreadRecord();
    ASSERT_NE(record, nullptr) << "the record stays, with a null address";
    EXPECT_EQ(record->address, nullptr);
    mark = device.CallCount();

    unsigned char buffer[16] = {};
    TrelCount length = sizeof buffer;
    EXPECT_FALSE(bulk->WriteBulk(buffer, &length));
    EXPECT_EQ(length, sizeof buffer) << "the count stays as it was without a channel";
    EXPECT_FALSE(bulk->ReadBulk(buffer, &length));
    EXPECT_EQ(length, sizeof buffer);
    EXPECT_EQ(bulk->BytesAvailable(), 0u);
    EXPECT_FALSE(bulk->FlushBulk());
    EXPECT_TRUE(bulk->CloseBulk());
    EXPECT_TRUE(NewCalls().empty());
}

TEST_F(BulkChannel, WithBothSelectorsFailedWriteBulkObtainsAStreamWithoutOpen) {
    device.QueueResult(DEVICE_CREATE_STREAM, kFailure, 0);
    device.QueueResult(DEVICE_CREATE_STREAM, kFailure, 1);
    ASSERT_FALSE(bulk->OpenBulk("COM4"));
    mark = device.CallCount();
    device.QueueResult(DEVICE_CREATE_STREAM, kFailure, 0);  // the retry takes selector 1

    unsigned char buffer[10] = {};
    TrelCount length = sizeof buffer;
    EXPECT_TRUE(bulk->WriteBulk(buffer, &length));

    EXPECT_EQ(Describe(NewCalls()), Join({kSelectorOneStream, {"Write(10)"}}));
    EXPECT_EQ(length, 10u);
}

TEST_F(BulkChannel, AStreamWhoseOpenFailedStaysInUse) {
    device.QueueResult(DEVICE_OPEN, kFailure);
    ASSERT_FALSE(bulk->OpenBulk("COM5"));
    const auto opening = device.Calls();
    const DeviceCall* stream = FindCall(opening, DEVICE_CREATE_STREAM);
    ASSERT_NE(stream, nullptr);
    mark = device.CallCount();

    unsigned char buffer[4] = {};
    TrelCount length = sizeof buffer;
    EXPECT_TRUE(bulk->WriteBulk(buffer, &length));

    const auto calls = NewCalls();
    EXPECT_EQ(Describe(calls), (Steps{"Write(4)"}));
    EXPECT_EQ(calls.at(0).objectId, stream->createdId);
}

TEST_F(BulkChannel, OpenBulkTwiceClosesTheFirstChannelStreamFirst) {
    OpenQuietChannel();
    const auto first = device.Calls();
    const unsigned firstAddress = FindCall(first, DEVICE_CREATE_ADDRESS)->createdId;
    const unsigned firstStream = FindCall(first, DEVICE_CREATE_STREAM)->createdId;

    EXPECT_TRUE(bulk->OpenBulk("COM6"));

    const auto calls = NewCalls();
    EXPECT_EQ(Describe(calls),
              Join({{"Dispose(stream)", "Dispose(address)", "CreateAddress"}, kObtainStream, {"Open", "Read(2048)"}}));
    EXPECT_EQ(calls.at(0).objectId, firstStream);
    EXPECT_EQ(calls.at(1).objectId, firstAddress);
    const DeviceCall* address = FindCall(calls, DEVICE_CREATE_ADDRESS);
    const DeviceCall* stream = FindCall(calls, DEVICE_CREATE_STREAM);
    const SeenChannelRecord* record = bulk->ThreadRecord();
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(record->address), address->createdPointer);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(record->stream), stream->createdPointer);
    EXPECT_EQ(device.PortName(address->createdId), L"COM6");
    EXPECT_EQ(device.LiveObjects(DEVICE_KIND_ADDRESS), 1);
    EXPECT_EQ(device.LiveObjects(DEVICE_KIND_STREAM), 1);
}

// Port names as the fax program gives them (UTF-8) and as the device receives them.
struct PortNameCase {
    const char* name;
    const char* utf8;
    std::wstring expected;
};

class PortNames : public BulkChannel, public ::testing::WithParamInterface<PortNameCase> {};

TEST_P(PortNames, ReachTheDeviceAsUtf16) {
    bulk->OpenBulk(GetParam().utf8);

    const auto calls = device.Calls();
    const DeviceCall* address = FindCall(calls, DEVICE_CREATE_ADDRESS);
    ASSERT_NE(address, nullptr);
    EXPECT_EQ(device.PortName(address->createdId), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Texts, PortNames,
                         ::testing::Values(PortNameCase{"Null", nullptr, L""}, PortNameCase{"Empty", "", L""},
                                           PortNameCase{"Ascii", "COM7", L"COM7"},
                                           PortNameCase{"NonAscii", "Fax-\xC3\x9C\xE2\x82\xAC\xF0\x9F\x93\xA0",
                                                        L"Fax-\x00DC\x20AC\xD83D\xDCE0"},
                                           PortNameCase{"InvalidUtf8",
                                                        "A\xFF"
                                                        "B\xC3",
                                                        L"A\xFFFD"
                                                        L"B\xFFFD"}),
                         [](const ::testing::TestParamInfo<PortNameCase>& info) {
                             return std::string(info.param.name);
                         });

TEST_F(BulkChannel, ALongPortNameArrivesWhole) {
    const std::string name(3000, 'x');
    bulk->OpenBulk(name.c_str());

    const auto calls = device.Calls();
    const DeviceCall* address = FindCall(calls, DEVICE_CREATE_ADDRESS);
    ASSERT_NE(address, nullptr);
    EXPECT_EQ(device.PortNameLength(address->createdId), 3000u);
    EXPECT_EQ(device.PortName(address->createdId), std::wstring(device.PortName(address->createdId).size(), L'x'));
}

// WriteBulk and ReadBulk: the count they report and what reaches the device.
struct TransferCase {
    const char* name;
    DeviceOp op;
    int deviceResult;
    TrelCount length;
    bool expectedResult;
    TrelCount expectedLength;
};

class Transfers : public BulkChannel, public ::testing::WithParamInterface<TransferCase> {};

TEST_P(Transfers, PassTheCallersBufferAndCount) {
    const TransferCase& c = GetParam();
    OpenQuietChannel();
    device.SetPendingBytes(100);
    if (c.deviceResult != 0) device.QueueResult(c.op, c.deviceResult);
    unsigned char buffer[512] = {};
    TrelCount length = c.length;

    const TrelBool result = c.op == DEVICE_WRITE ? bulk->WriteBulk(buffer, &length) : bulk->ReadBulk(buffer, &length);

    EXPECT_EQ(result, c.expectedResult ? 1 : 0);
    EXPECT_EQ(length, c.expectedLength);
    const auto calls = NewCalls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].op, static_cast<unsigned>(c.op));
    EXPECT_EQ(calls[0].arg0, c.length);
    EXPECT_EQ(calls[0].bufferPointer, reinterpret_cast<uintptr_t>(buffer)) << "no copy on the data path";
    if (c.op == DEVICE_READ && c.expectedLength > 0) {
        EXPECT_EQ(buffer[c.expectedLength - 1], DEVICE_READ_FILL);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, Transfers,
                         ::testing::Values(TransferCase{"WriteSucceeds", DEVICE_WRITE, 0, 300, true, 300},
                                           TransferCase{"WriteOfNothing", DEVICE_WRITE, 0, 0, true, 0},
                                           TransferCase{"WriteFails", DEVICE_WRITE, kFailure, 300, false, 0},
                                           TransferCase{"ReadLessThanAsked", DEVICE_READ, 0, 512, true, 100},
                                           TransferCase{"ReadFewerThanWaiting", DEVICE_READ, 0, 40, true, 40},
                                           TransferCase{"ReadFails", DEVICE_READ, kFailure, 512, false, 0}),
                         [](const ::testing::TestParamInfo<TransferCase>& info) {
                             return std::string(info.param.name);
                         });

TEST_F(BulkChannel, ANullLengthPointerFailsAndCallsNothing) {
    OpenQuietChannel();
    unsigned char buffer[8] = {};

    EXPECT_FALSE(bulk->WriteBulk(buffer, nullptr));
    EXPECT_FALSE(bulk->ReadBulk(buffer, nullptr));

    EXPECT_TRUE(NewCalls().empty());
}

// FlushBulk: how many reads it makes and what it reports.
struct FlushCase {
    const char* name;
    unsigned pendingBytes;
    bool alwaysData;
    int failingRead;  // 1-based read that fails, 0 none
    size_t expectedReads;
    bool expectedResult;
};

class Flushes : public BulkChannel, public ::testing::WithParamInterface<FlushCase> {};

TEST_P(Flushes, ReadAtMostThirtyTimes) {
    const FlushCase& c = GetParam();
    OpenQuietChannel();
    device.SetPendingBytes(c.pendingBytes);
    device.SetAlwaysData(c.alwaysData);
    for (int read = 1; read < c.failingRead; ++read) device.QueueResult(DEVICE_READ, 0);
    if (c.failingRead > 0) device.QueueResult(DEVICE_READ, kFailure);

    EXPECT_EQ(bulk->FlushBulk(), c.expectedResult ? 1 : 0);

    EXPECT_EQ(Describe(NewCalls()), Steps(c.expectedReads, "Read(2048)"));
}

INSTANTIATE_TEST_SUITE_P(Cases, Flushes,
                         ::testing::Values(FlushCase{"NothingPending", 0, false, 0, 1, false},
                                           FlushCase{"SomePending", 5000, false, 0, 4, true},
                                           FlushCase{"AlwaysFull", 0, true, 0, 30, true},
                                           FlushCase{"FirstReadFails", 5000, false, 1, 1, false},
                                           FlushCase{"LaterReadFails", 5000, false, 2, 2, true}),
                         [](const ::testing::TestParamInfo<FlushCase>& info) { return std::string(info.param.name); });

// BytesAvailable: the time-out B it finds (the one set at opening, or another the device
// reports) is the one it puts back after the query.
struct TimeoutBCase {
    const char* name;
    int reported;  // what GetTimeoutB answers, 0: the value last set
    const char* restored;
};

class BytesAvailableTimeouts : public BulkChannel, public ::testing::WithParamInterface<TimeoutBCase> {};

TEST_P(BytesAvailableTimeouts, QueryUnderTwoHundredAndRestoreTheValueRead) {
    OpenQuietChannel();
    device.SetPendingBytes(1234);
    if (GetParam().reported != 0) device.QueueResult(DEVICE_GET_TIMEOUT_B, GetParam().reported);

    EXPECT_EQ(bulk->BytesAvailable(), 1234u);

    const auto calls = NewCalls();
    EXPECT_EQ(Describe(calls), (Steps{"GetTimeoutB", "SetTimeoutB(200)", "QueryAvailable", GetParam().restored}));
}

INSTANTIATE_TEST_SUITE_P(Cases, BytesAvailableTimeouts,
                         ::testing::Values(TimeoutBCase{"SetAtOpening", 0, "SetTimeoutB(1000)"},
                                           TimeoutBCase{"ReportedByTheDevice", 4321, "SetTimeoutB(4321)"}),
                         [](const ::testing::TestParamInfo<TimeoutBCase>& info) {
                             return std::string(info.param.name);
                         });

TEST_F(BulkChannel, BytesAvailableLeavesTheDevicesLastErrorToTheCaller) {
    OpenQuietChannel();
    constexpr unsigned kDeviceError = 0x4D2;
    device.SetQueryLastError(kDeviceError);
    ::SetLastError(0);

    bulk->BytesAvailable();

    EXPECT_EQ(::GetLastError(), kDeviceError);
}

TEST_F(BulkChannel, WithoutAChannelNothingReachesTheDevice) {
    unsigned char buffer[8] = {};
    TrelCount length = 8;
    EXPECT_FALSE(bulk->WriteBulk(buffer, &length));
    EXPECT_FALSE(bulk->ReadBulk(buffer, &length));
    EXPECT_EQ(length, 8u);
    EXPECT_EQ(bulk->BytesAvailable(), 0u);
    EXPECT_FALSE(bulk->FlushBulk());
    EXPECT_TRUE(bulk->CloseBulk());
    EXPECT_TRUE(device.Calls().empty());
}

}  // namespace
}  // namespace BulkTests
