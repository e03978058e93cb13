// TCP ports of the reference device library ("tcp:HOST:PORT"), driven through
// trelwinfax32.dll against a peer on 127.0.0.1.
#include <gtest/gtest.h>

#include <string>

#include "bulk/io/KavrelAbi.h"
#include "tests/devices/BulkChannel.h"
#include "tests/devices/TcpPeer.h"

namespace {

using DeviceTests::AvailableAtLeast;
using DeviceTests::BulkChannel;
using DeviceTests::PeerBehaviour;
using DeviceTests::TcpPeer;



TEST(TcpDevice, EchoPeerReturnsWhatIsSent) {
    for (const char* host : {"127.0.0.1", "localhost"}) {
        SCOPED_TRACE(host);
        TcpPeer peer(PeerBehaviour::Echo);
        BulkChannel channel(peer.PortName(host));
        ASSERT_TRUE(channel.Opened());
        EXPECT_EQ(channel.Write("ATZ\r"), 4);
        EXPECT_EQ(channel.ReadUntil("ATZ\r"), "ATZ\r");
        EXPECT_EQ(channel.Write("abc"), 3);
        EXPECT_EQ(AvailableAtLeast(3), 3u);
        EXPECT_TRUE(FlushBulk());
        EXPECT_EQ(BytesAvailable(), 0u);
    }
}

TEST(TcpDevice, LargeTransferInPiecesArrivesUnchanged) {
    TcpPeer peer(PeerBehaviour::Echo);
    BulkChannel channel(peer.PortName());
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
    BulkChannel channel(peer.PortName());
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

// Nothing arrives: the read time-out passes and the read succeeds with no bytes.
TEST(TcpDevice, SilentPeerGivesEmptyReads) {
    TcpPeer peer(PeerBehaviour::Silent);
    BulkChannel channel(peer.PortName());
    ASSERT_TRUE(channel.Opened());
    ASSERT_EQ(channel.Write("hello?"), 6);
    std::string received = "x";
    EXPECT_TRUE(channel.ReadOnce(received));
    EXPECT_EQ(received, "");
    EXPECT_FALSE(FlushBulk());
}

TEST(TcpDevice, RefusedConnectionFailsOpenAndEveryTransfer) {
    BulkChannel channel("tcp:127.0.0.1:" + std::to_string(DeviceTests::UnusedPort()));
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
    BulkChannel channel("tcp:no-such-host.invalid:80");
    EXPECT_FALSE(channel.Opened());
}

}  // namespace
