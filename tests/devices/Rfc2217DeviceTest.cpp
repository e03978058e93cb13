// The rfc2217: device of the reference device library against Debian's ser2net in front
// of a pty whose other end echoes (ser2net-line.sh), and against servers of our own that
// misbehave (HostileTelnetServer.h).
#include <windows.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "bulk/io/KavrelAbi.h"
#include "tests/devices/HostileTelnetServer.h"
#include "tests/devices/PortContract.h"
#include "tests/devices/Ser2netLine.h"
#include "tests/devices/ThreadChannel.h"
#include "tests/support/PrivateBytes.h"

namespace {

using DeviceTests::HostileBehaviour;
using DeviceTests::HostileTelnetServer;
using DeviceTests::PortContract;
using DeviceTests::PortFactory;
using DeviceTests::PortUnderTest;
using DeviceTests::RunSer2netLineAction;
using DeviceTests::Ser2netPortName;
using DeviceTests::ThreadChannel;
using Kavrel::Count;
using Kavrel::HResult;

const HResult kOk = 0;
const HResult kNotSupported = static_cast<HResult>(0x80070032);
const HResult kInvalidData = static_cast<HResult>(0x8007000D);
const HResult kPeerClosed = static_cast<HResult>(0x800704CA);
const unsigned long kQuickReadMs = 200;
const int kPatience = 50;  // reads or queries before giving up on bytes that should come

std::wstring Widen(const std::string& text) { return std::wstring(text.begin(), text.end()); }

// One stream of the device library, driven directly (descriptions and results are not
// visible through trelwinfax32.dll).
class DevicePort {
public:
    explicit DevicePort(const std::wstring& name, Count selector = 0) {
        m_address = CreateAddressFromPortName(name.c_str());
        if (m_address) Kavrel::CreateStream(m_address, selector, &m_stream);
    }
    DevicePort(const DevicePort&) = delete;
    DevicePort& operator=(const DevicePort&) = delete;
    ~DevicePort() {
        if (m_stream) Kavrel::Dispose(m_stream);
        if (m_address) Kavrel::Dispose(m_address);
    }
    Kavrel::Stream* Stream() const { return m_stream; }
    HResult Open() { return m_stream ? Kavrel::Open(m_stream) : -1; }
    std::wstring Description() const {
        wchar_t buffer[512] = {};
        Kavrel::IDisposable* part = Kavrel::DisposablePart(m_stream);
        return part->vfptr->GetDescription(part, buffer, 512) == kOk ? buffer : L"?";
    }
    HResult Write(const std::string& bytes) {
        Count written = 0;
        HResult result = Kavrel::Write(m_stream, bytes.data(), static_cast<Count>(bytes.size()), &written);
        return result == kOk && written != bytes.size() ? -1 : result;
    }
    // One read of up to capacity bytes, appended to into.
    HResult ReadInto(std::string& into, Count capacity = 4096) {
        std::string buffer(capacity, '\0');
        Count received = 0;
        HResult result = Kavrel::Read(m_stream, &buffer[0], capacity, &received);
        into.append(buffer, 0, received);
        return result;
    }
    // Reads what QueryAvailable reports, each time exactly that many bytes, until expected
    // bytes came or queries keep finding nothing; a count above what is still to come fails.
    std::string ReadAsAvailable(size_t expected) {
        std::string received;
        for (int quiet = 0; quiet < kPatience && received.size() < expected;) {
            Count available = Kavrel::QueryAvailable(m_stream);
            EXPECT_LE(received.size() + available, expected);
            size_t before = received.size();
            if (available == 0) ++quiet;
            else if (ReadInto(received, available) != kOk || received.size() - before != available) break;
        }
        return received;
    }
    // Reads until a read fails; its result (kOk when patience ran out first).
    HResult ReadUntilFailure() {
        std::string ignored;
        HResult result = kOk;
        for (int i = 0; i < kPatience && result == kOk; ++i) result = ReadInto(ignored);
        return result;
    }

private:
    Kavrel::Address* m_address = nullptr;
    Kavrel::Stream* m_stream = nullptr;
};

std::wstring Ser2netDescription() {
    std::string name = Ser2netPortName();
    return L"rfc2217 " + Widen(name.substr(name.find(':') + 1));
}

// 64 KB with every byte value, a run of 0xFF and 0xFF 0xFF pairs between other bytes.
std::string TestPattern() {
    std::string p;
    for (int i = 0; i < 256; ++i) p += static_cast<char>(i);
    p += std::string(1000, '\xFF');
    for (int i = 0; i < 300; ++i) p += std::string("\xFF\xFF") + static_cast<char>(i);
    for (unsigned i = 0; p.size() < 65536; ++i) p += static_cast<char>((i * 97 + (i >> 8)) & 0xFF);
    return p;
}

// ---- ser2net ----

TEST(Rfc2217Ser2net, EveryByteValueRoundTripsInBlocksOfOneByteTo64K) {
    ThreadChannel channel(Ser2netPortName());
    ASSERT_TRUE(channel.Opened());
    const std::string pattern = TestPattern();
    struct Block {
        size_t offset, size;
    };
    for (Block b : {Block{255, 1}, Block{255, 2}, Block{0, 3}, Block{0, 256}, Block{256, 1000}, Block{1256, 900},
                    Block{0, 4096}, Block{0, 65536}}) {
        SCOPED_TRACE(b.size);
        std::string block = pattern.substr(b.offset, b.size);
        ASSERT_EQ(channel.Write(block), static_cast<long>(block.size()));
        EXPECT_EQ(channel.ReadUntil(block), block);
    }
    std::string allFF(65536, '\xFF');
    ASSERT_EQ(channel.Write(allFF), 65536);
    EXPECT_EQ(channel.ReadUntil(allFF), allFF);
}

TEST(Rfc2217Ser2net, SpeedAskedForIsThePtySpeed) {
    for (std::string baud : {"19200", "57600", ""}) {
        SCOPED_TRACE(baud);
        DevicePort port(Widen(Ser2netPortName(baud.empty() ? "" : ":" + baud)));
        ASSERT_EQ(port.Open(), kOk);
        EXPECT_EQ(RunSer2netLineAction("speed"), baud.empty() ? "115200" : baud);
    }
}

// ser2net answers no SET-CONTROL for the modem lines of a pty; the port works anyway.
TEST(Rfc2217Ser2net, UnansweredSetControlIsNamedAndTheLineStillWorks) {
    for (std::string settings : {"", ":none", ":9600:xonxoff", ":rtscts"}) {
        for (Count selector : {0u, 1u}) {
            SCOPED_TRACE(settings + " selector " + std::to_string(selector));
            DevicePort port(Widen(Ser2netPortName(settings)), selector);
            ASSERT_EQ(port.Open(), kOk);
            EXPECT_EQ(port.Description(), Ser2netDescription() + L": SET-CONTROL unanswered (DTR on, RTS on)");
            ASSERT_EQ(port.Write("ATZ\r"), kOk);
            std::string echo;
            for (int i = 0; i < kPatience && echo.size() < 4 && port.ReadInto(echo, 1) == kOk;) ++i;
            EXPECT_EQ(echo, "ATZ\r");
        }
    }
}

// QueryAvailable counts the echoed data bytes, not the escapes around them.
TEST(Rfc2217Ser2net, AvailableCountsDataBytesOnly) {
    DevicePort port(Widen(Ser2netPortName()));
    ASSERT_EQ(port.Open(), kOk);
    Kavrel::SetTimeoutB(port.Stream(), kQuickReadMs);
    const std::string sent = std::string(100, '\xFF') + "x\xFF";
    ASSERT_EQ(port.Write(sent), kOk);
    EXPECT_EQ(port.ReadAsAvailable(sent.size()), sent);
}

// The echo answers everything, so the quiet case writes nothing.
class Ser2netPort : public PortUnderTest {
public:
    std::string Name() const override { return Ser2netPortName(); }
    void MakeInputWait(ThreadChannel& channel) override {
        ASSERT_EQ(channel.Write("abc\xFF"), 4);
        ASSERT_GE(DeviceTests::AvailableAtLeast(4), 4u);
    }
};

std::unique_ptr<PortUnderTest> MakeSer2netPort() { return std::unique_ptr<PortUnderTest>(new Ser2netPort()); }
INSTANTIATE_TEST_SUITE_P(Rfc2217Ser2net, PortContract,
                         ::testing::Values(PortFactory{"EchoBehindSer2net", MakeSer2netPort, MakeSer2netPort}),
                         DeviceTests::PortLabel);

// The server goes away in the middle: reads and writes fail, and keep failing.
TEST(Rfc2217Ser2net, ServerStoppedMidSessionMakesReadsAndWritesFail) {
    {
        ThreadChannel channel(Ser2netPortName());
        ASSERT_TRUE(channel.Opened());
        ASSERT_EQ(channel.Write("before\xFF"), 7);
        EXPECT_EQ(channel.ReadUntil("before\xFF"), "before\xFF");
        ASSERT_EQ(RunSer2netLineAction("stop-server"), "stopped");
        std::string received;
        bool ok = true;
        for (int i = 0; i < kPatience && ok; ++i) ok = channel.ReadOnce(received);
        EXPECT_FALSE(ok);
        for (int i = 0; i < 3; ++i) {
            EXPECT_FALSE(channel.ReadOnce(received));
            TrelCount length = 5;
            EXPECT_FALSE(WriteBulk("after", &length));
            EXPECT_EQ(length, 0u);
            EXPECT_EQ(BytesAvailable(), 0u);
        }
    }
    ASSERT_EQ(RunSer2netLineAction("start-server"), "started");
    ThreadChannel again(Ser2netPortName());
    EXPECT_TRUE(again.Opened());
}

// ---- servers that misbehave ----

std::wstring HostDescription(const HostileTelnetServer& server) { return L"rfc2217 " + server.PortName().substr(8); }

struct FailedOpenCase {
    const char* name;
    HostileBehaviour behaviour;
    HResult result;
    const wchar_t* detail;
};

class HostileOpen : public ::testing::TestWithParam<FailedOpenCase> {};

TEST_P(HostileOpen, FailsWithAClearResultAndKeepsFailing) {
    const FailedOpenCase& c = GetParam();
    HostileTelnetServer server(c.behaviour);
    DevicePort port(server.PortName());
    EXPECT_EQ(port.Open(), c.result);
    EXPECT_EQ(port.Description(), HostDescription(server) + c.detail);
    std::string received;
    EXPECT_EQ(port.ReadInto(received), c.result);
    EXPECT_EQ(port.Write("x"), c.result);
    EXPECT_EQ(Kavrel::QueryAvailable(port.Stream()), 0u);
}

INSTANTIATE_TEST_SUITE_P(Servers, HostileOpen,
                         ::testing::Values(FailedOpenCase{"RefusesTheOption", HostileBehaviour::RefuseOption,
                                                          kNotSupported, L": the server refuses COM-PORT-OPTION"},
                                           FailedOpenCase{
                                               "NeverAnswers", HostileBehaviour::NeverAnswer, kNotSupported,
                                               L": the server did not take up COM-PORT-OPTION within 500 ms"},
                                           FailedOpenCase{"ClosesDuringNegotiation",
                                                          HostileBehaviour::CloseDuringNegotiation, kPeerClosed, L""}),
                         [](const ::testing::TestParamInfo<FailedOpenCase>& info) { return info.param.name; });

TEST(Rfc2217Hostile, RefusalFailsOpenBulkToo) {
    HostileTelnetServer server(HostileBehaviour::RefuseOption);
    std::wstring name = server.PortName();
    ThreadChannel channel(std::string(name.begin(), name.end()));
    EXPECT_FALSE(channel.Opened());
}

TEST(Rfc2217Hostile, EndlessSubnegotiationFailsTheStream) {
    HostileTelnetServer server(HostileBehaviour::EndlessSubnegotiation);
    DevicePort port(server.PortName());
    ASSERT_EQ(port.Open(), kOk);
    ASSERT_EQ(port.Write("go"), kOk);
    EXPECT_EQ(port.ReadUntilFailure(), kInvalidData);
    EXPECT_EQ(port.Write("more"), kInvalidData);
    EXPECT_EQ(Kavrel::QueryAvailable(port.Stream()), 0u);
    EXPECT_EQ(port.Description(),
              HostDescription(server) + L": the server sent a subnegotiation of more than 256 bytes");
}

TEST(Rfc2217Hostile, IacAtTheEndOfEveryPacketLosesAndAddsNothing) {
    HostileTelnetServer server(HostileBehaviour::IacAtEndOfEveryPacket);
    DevicePort port(server.PortName());
    ASSERT_EQ(port.Open(), kOk);
    EXPECT_EQ(port.Description(), HostDescription(server));
    Kavrel::SetTimeoutB(port.Stream(), kQuickReadMs);
    ASSERT_EQ(port.Write("go"), kOk);
    const std::string expected = HostileTelnetServer::ScriptedData();
    EXPECT_EQ(port.ReadAsAvailable(expected.size()), expected);
}

// A flood never grows what the client keeps: each round's server sends until the client
// stops taking, and the process ends the rounds about where it began.
TEST(Rfc2217Hostile, FloodsLeavePrivateBytesBounded) {
    const int kRounds = 8;
    const SIZE_T kTolerance = 2 * 1024 * 1024;
    auto round = [] {
        HostileTelnetServer server(HostileBehaviour::EndlessSubnegotiation);
        DevicePort port(server.PortName());
        return port.Open() == kOk && port.Write("go") == kOk && port.ReadUntilFailure() == kInvalidData;
    };
    ASSERT_TRUE(round());  // the heap's first growth is not a leak
    SIZE_T before = TrelwinTest::PrivateBytes();
    for (int i = 0; i < kRounds; ++i) ASSERT_TRUE(round());
    EXPECT_LT(TrelwinTest::PrivateBytes(), before + kTolerance);
}

}  // namespace
