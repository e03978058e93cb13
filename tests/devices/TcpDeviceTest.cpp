// TCP ports of the reference device library ("tcp:HOST:PORT"), driven through
// trelwinfax32.dll against a peer on 127.0.0.1.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "bulk/io/KavrelAbi.h"
#include "tests/devices/PortContract.h"
#include "tests/devices/TcpPeer.h"
#include "tests/devices/ThreadChannel.h"

namespace {

using DeviceTests::AvailableAtLeast;
using DeviceTests::PeerBehaviour;
using DeviceTests::PortContract;
using DeviceTests::PortFactory;
using DeviceTests::PortUnderTest;
using DeviceTests::TcpPeer;
using DeviceTests::ThreadChannel;

// A peer that echoes (what is written comes back) or stays silent (what is written is
// swallowed), reached by address or by name.
class TcpPort : public PortUnderTest {
public:
    TcpPort(PeerBehaviour behaviour, const char* host) : m_peer(behaviour), m_host(host), m_behaviour(behaviour) {}
    std::string Name() const override { return m_peer.PortName(m_host); }
    std::string Unanswered() const override { return m_behaviour == PeerBehaviour::Silent ? "hello?" : ""; }
    void MakeInputWait(ThreadChannel& channel) override {
        EXPECT_EQ(channel.Write("abc"), 3);
        EXPECT_EQ(AvailableAtLeast(3), 3u);
    }

private:
    TcpPeer m_peer;
    std::string m_host;
    PeerBehaviour m_behaviour;
};

template <const char* Host>
std::unique_ptr<PortUnderTest> MakeSilentPeer() {
    return std::unique_ptr<PortUnderTest>(new TcpPort(PeerBehaviour::Silent, Host));
}
template <const char* Host>
std::unique_ptr<PortUnderTest> MakeEchoPeer() {
    return std::unique_ptr<PortUnderTest>(new TcpPort(PeerBehaviour::Echo, Host));
}
const char kByAddress[] = "127.0.0.1";
const char kByName[] = "localhost";
INSTANTIATE_TEST_SUITE_P(TcpDevice, PortContract,
                         ::testing::Values(PortFactory{"ByAddress", MakeSilentPeer<kByAddress>,
                                                       MakeEchoPeer<kByAddress>},
                                           PortFactory{"ByName", MakeSilentPeer<kByName>, MakeEchoPeer<kByName>}),
                         DeviceTests::PortLabel);

TEST(TcpDevice, EchoPeerReturnsWhatIsSent) {
    for (const char* host : {"127.0.0.1", "localhost"}) {
        SCOPED_TRACE(host);
        TcpPeer peer(PeerBehaviour::Echo);
        ThreadChannel channel(peer.PortName(host));
        ASSERT_TRUE(channel.Opened());
        EXPECT_EQ(channel.Write("ATZ\r"), 4);
        EXPECT_EQ(channel.ReadUntil("ATZ\r"), "ATZ\r");
    }
}

TEST(TcpDevice, LargeTransferInPiecesArrivesUnchanged) {
    TcpPeer peer(PeerBehaviour::Echo);
    ThreadChannel channel(peer.PortName());
    ASSERT_TRUE(channel.Opened());
    std::string sent, received;
    for (int piece = 0; piece < 32; ++piece) {
        std::string bytes(4096, static_cast<char>('A' + piece % 26));
        bytes[0] = static_cast<char>(piece);
        ASSERT_EQ(channel.Write(bytes), 4096);
        sent += bytes;
        received += channel.ReadUntil(bytes);
    }
    EXPECT_EQ(received, sent);
}

// A peer that goes away makes reads fail cleanly (false, no bytes), and writes after it.
TEST(TcpDevice, ClosedPeerMakesReadsFail) {
    TcpPeer peer(PeerBehaviour::CloseAfterFirstBytes);
    ThreadChannel channel(peer.PortName());
    ASSERT_TRUE(channel.Opened());
    ASSERT_EQ(channel.Write("bye"), 3);
    std::string received;
    bool ok = true;
    for (int i = 0; i < 10 && ok; ++i) ok = channel.ReadOnce(received);
    EXPECT_FALSE(ok);
    EXPECT_EQ(received, "");
    TrelCount length = 3;
    EXPECT_FALSE(WriteBulk("abc", &length));
    EXPECT_EQ(length, 0u);
    EXPECT_EQ(BytesAvailable(), 0u);
}

TEST(TcpDevice, RefusedConnectionFailsOpenAndEveryTransfer) {
    ThreadChannel channel("tcp:127.0.0.1:" + std::to_string(DeviceTests::UnusedPort()));
    EXPECT_FALSE(channel.Opened());
    std::string received;
    EXPECT_FALSE(channel.ReadOnce(received));
    EXPECT_EQ(channel.Write("x"), -1);
}

// A failed Open is what every later operation reports, without connecting again,
// until the owner calls Open once more.
TEST(TcpDevice, FailedOpenIsReportedByEveryOperation) {
    std::wstring port = L"tcp:127.0.0.1:" + std::to_wstring(DeviceTests::UnusedPort());
    Kavrel::Address* address = CreateAddressFromPortName(port.c_str());
    ASSERT_NE(address, nullptr);
    Kavrel::Stream* stream = nullptr;
    ASSERT_EQ(Kavrel::CreateStream(address, 0, &stream), 0);
    const Kavrel::HResult refused = Kavrel::Open(stream);
    EXPECT_EQ(refused, static_cast<Kavrel::HResult>(0x8007274D));  // WSAECONNREFUSED
    Kavrel::Count count = 7;
    char buffer[4];
    EXPECT_EQ(Kavrel::Write(stream, "abc", 3, &count), refused);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(Kavrel::Read(stream, buffer, sizeof(buffer), &count), refused);
    EXPECT_EQ(Kavrel::QueryAvailable(stream), 0u);
    EXPECT_EQ(Kavrel::Open(stream), refused);
    Kavrel::Dispose(stream);
    Kavrel::Dispose(address);
}

TEST(TcpDevice, UnknownHostFailsOpen) {
    ThreadChannel channel("tcp:no-such-host.invalid:80");
    EXPECT_FALSE(channel.Opened());
}

}  // namespace
