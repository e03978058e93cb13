// A serial port of the reference device library, end to end: COM5 of the Wine prefix is
// a pty whose other end answers AT commands as a modem does (modem-line.sh).
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "tests/devices/BulkChannel.h"

namespace {

using DeviceTests::AvailableAtLeast;
using DeviceTests::BulkChannel;

const char kOk[] = "\r\nOK\r\n";
const char kError[] = "\r\nERROR\r\n";
const int kReopenAttempts = 50;  // the line comes back within a few seconds


TEST(SerialDevice, ModemAnswersAtzInEveryPortNameForm) {
    for (const char* port : {"COM5", "com5:19200", "\\\\.\\COM5", "COM5:", "COM5:none", "COM5:9600:RTSCTS", "COM5:xonxoff"}) {
        SCOPED_TRACE(port);
        BulkChannel channel(port);
        ASSERT_TRUE(channel.Opened());
        EXPECT_EQ(channel.Write("ATZ\r"), 4);
        EXPECT_GT(AvailableAtLeast(1), 0u);
        EXPECT_EQ(channel.ReadUntil(kOk), kOk);
        EXPECT_EQ(BytesAvailable(), 0u);
        EXPECT_FALSE(FlushBulk());
    }
}

TEST(SerialDevice, UnknownCommandGetsError) {
    BulkChannel channel("COM5");
    ASSERT_TRUE(channel.Opened());
    EXPECT_EQ(channel.Write("ATXYZ\r"), 6);
    EXPECT_EQ(channel.ReadUntil(kError), kError);
}

TEST(SerialDevice, FlushDrainsTheAnswer) {
    BulkChannel channel("COM5");
    ASSERT_TRUE(channel.Opened());
    ASSERT_EQ(channel.Write("ATZ\r"), 4);
    ASSERT_GE(AvailableAtLeast(6), 6u);
    EXPECT_TRUE(FlushBulk());
    EXPECT_EQ(BytesAvailable(), 0u);
}

// Nothing answers a line without CR: the read time-out passes with no bytes.
TEST(SerialDevice, QuietLineGivesEmptyReads) {
    BulkChannel channel("COM5");
    ASSERT_TRUE(channel.Opened());
    std::string received = "x";
    EXPECT_TRUE(channel.ReadOnce(received));
    EXPECT_EQ(received, "");
}

TEST(SerialDevice, MissingPortFailsOpen) {
    BulkChannel channel("COM200");
    EXPECT_FALSE(channel.Opened());
    std::string received;
    EXPECT_FALSE(channel.ReadOnce(received));
}

// The peer ends and takes the pty with it (an unplugged cable): reads fail cleanly, and
// once the line is back a new channel works again.
TEST(SerialDevice, LineThatGoesAwayMakesReadsFail) {
    {
        BulkChannel channel("COM5");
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
