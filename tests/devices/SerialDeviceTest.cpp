// A serial port of the reference device library, end to end: COM5 of the Wine prefix is
// a pty whose other end answers AT commands as a modem does (modem-line.sh).
#include <windows.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>

#include "tests/devices/PortContract.h"
#include "tests/devices/ThreadChannel.h"

namespace {

using DeviceTests::AvailableAtLeast;
using DeviceTests::PortContract;
using DeviceTests::PortFactory;
using DeviceTests::PortUnderTest;
using DeviceTests::ThreadChannel;

const char kOk[] = "\r\nOK\r\n";
const char kError[] = "\r\nERROR\r\n";
const int kReopenAttempts = 50;  // the line comes back within a few seconds

TEST(SerialDevice, ModemAnswersAtzInEveryPortNameForm) {
    for (const char* port :
         {"COM5", "com5:19200", "\\\\.\\COM5", "COM5:", "COM5:none", "COM5:9600:RTSCTS", "COM5:xonxoff"}) {
        SCOPED_TRACE(port);
        ThreadChannel channel(port);
        ASSERT_TRUE(channel.Opened());
        EXPECT_EQ(channel.Write("ATZ\r"), 4);
        EXPECT_GT(AvailableAtLeast(1), 0u);
        EXPECT_EQ(channel.ReadUntil(kOk), kOk);
        EXPECT_EQ(BytesAvailable(), 0u);
        EXPECT_FALSE(FlushBulk());
    }
}

TEST(SerialDevice, UnknownCommandGetsError) {
    ThreadChannel channel("COM5");
    ASSERT_TRUE(channel.Opened());
    EXPECT_EQ(channel.Write("ATXYZ\r"), 6);
    EXPECT_EQ(channel.ReadUntil(kError), kError);
}

// The modem answers a command ending in CR, and nothing else: a quiet line stays quiet.
class ModemPort : public PortUnderTest {
public:
    std::string Name() const override { return "COM5"; }
    void MakeInputWait(ThreadChannel& channel) override {
        ASSERT_EQ(channel.Write("ATZ\r"), 4);
        ASSERT_GE(AvailableAtLeast(6), 6u);
    }
};

std::unique_ptr<PortUnderTest> MakeModemPort() { return std::unique_ptr<PortUnderTest>(new ModemPort()); }
INSTANTIATE_TEST_SUITE_P(SerialDevice, PortContract,
                         ::testing::Values(PortFactory{"Modem", MakeModemPort, MakeModemPort}), DeviceTests::PortLabel);

// A port is one channel's at a time: another thread's open, in any spelling of the same port,
// fails as a port in use does (ERROR_ACCESS_DENIED) until the holder closes it.
TEST(SerialDevice, HeldPortIsRefusedToASecondChannel) {
    ThreadChannel holder("COM5");
    ASSERT_TRUE(holder.Opened());
    for (const char* port : {"COM5", "com5:19200", "\\\\.\\COM5:none"}) {
        SCOPED_TRACE(port);
        bool opened = true;
        DWORD error = 0;
        std::thread other([&] {
            SetLastError(0);
            opened = OpenBulk(port) != 0;
            error = GetLastError();
            CloseBulk();
        });
        other.join();
        EXPECT_FALSE(opened);
        EXPECT_EQ(error, static_cast<DWORD>(ERROR_ACCESS_DENIED));
    }
    EXPECT_EQ(holder.Write("ATZ\r"), 4);
    EXPECT_EQ(holder.ReadUntil(kOk), kOk);
    CloseBulk();
    bool reopened = false;
    std::thread after([&] {
        reopened = OpenBulk("COM5") != 0;
        CloseBulk();
    });
    after.join();
    EXPECT_TRUE(reopened);
}

// COM4000: no test (below 300) or benchmark (300-540) links it in the prefix.
TEST(SerialDevice, MissingPortFailsOpen) {
    ThreadChannel channel("COM4000");
    EXPECT_FALSE(channel.Opened());
    std::string received;
    EXPECT_FALSE(channel.ReadOnce(received));
}

// The peer ends and takes the pty with it (an unplugged cable): reads fail cleanly, and
// once the line is back a new channel works again.
TEST(SerialDevice, LineThatGoesAwayMakesReadsFail) {
    {
        ThreadChannel channel("COM5");
        ASSERT_TRUE(channel.Opened());
        ASSERT_EQ(channel.Write("AT+QUIT\r"), 8);
        std::string received;
        bool ok = true;
        for (int i = 0; i < 10 && ok; ++i) ok = channel.ReadOnce(received);
        EXPECT_FALSE(ok);
        EXPECT_EQ(BytesAvailable(), 0u);
    }
    bool reopened = false;
    for (int i = 0; i < kReopenAttempts && !reopened; ++i) {
        reopened = OpenBulk("COM5") != 0;
        CloseBulk();
        if (!reopened) Sleep(100);
    }
    EXPECT_TRUE(reopened);
}

}  // namespace
