// The "loop" device of the reference device library, driven through trelwinfax32.dll.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "tests/devices/PortContract.h"
#include "tests/devices/ThreadChannel.h"

namespace {

using DeviceTests::PortContract;
using DeviceTests::PortFactory;
using DeviceTests::PortUnderTest;
using DeviceTests::ThreadChannel;

const size_t kLoopCapacity = 65536;

TEST(LoopDevice, EchoesWhatIsWrittenInOrder) {
    ThreadChannel channel("loop");
    ASSERT_TRUE(channel.Opened());
    EXPECT_EQ(channel.Write("ATZ\r"), 4);
    EXPECT_EQ(channel.Write(std::string("\0\xff\n", 3)), 3);
    EXPECT_EQ(BytesAvailable(), 7u);
    std::string received;
    ASSERT_TRUE(channel.ReadOnce(received, 5));
    EXPECT_EQ(received, std::string("ATZ\r\0", 5));
    ASSERT_TRUE(channel.ReadOnce(received));
    EXPECT_EQ(received, "\xff\n");
    EXPECT_EQ(BytesAvailable(), 0u);
}

// The loop device answers what is written: 5000 bytes written are 5000 bytes waiting.
class LoopPort : public PortUnderTest {
public:
    explicit LoopPort(const char* name) : m_name(name) {}
    std::string Name() const override { return m_name; }
    void MakeInputWait(ThreadChannel& channel) override { ASSERT_EQ(channel.Write(std::string(5000, 'f')), 5000); }

private:
    std::string m_name;
};

const PortFactory kLoopPort{"Loop", [] { return std::unique_ptr<PortUnderTest>(new LoopPort("LOOP")); },
                            [] { return std::unique_ptr<PortUnderTest>(new LoopPort("loop")); }};
INSTANTIATE_TEST_SUITE_P(LoopDevice, PortContract, ::testing::Values(kLoopPort), DeviceTests::PortLabel);

// The echo buffer is bounded: a write stores what fits and reports that count.
TEST(LoopDevice, WriteBeyondCapacityStoresWhatFits) {
    ThreadChannel channel("loop");
    ASSERT_TRUE(channel.Opened());
    std::string big(kLoopCapacity + 100, 'b');
    big[kLoopCapacity - 1] = 'e';
    EXPECT_EQ(channel.Write(big), static_cast<long>(kLoopCapacity));
    EXPECT_EQ(channel.Write("more"), 0);
    EXPECT_EQ(BytesAvailable(), kLoopCapacity);
    std::string received, all;
    while (channel.ReadOnce(received) && !received.empty()) all += received;
    EXPECT_EQ(all, big.substr(0, kLoopCapacity));
    EXPECT_EQ(channel.Write("again"), 5);
}

// Each thread has its own channel, and each loop stream its own buffer.
TEST(LoopDevice, ReopeningStartsWithAnEmptyBuffer) {
    ThreadChannel channel("loop");
    ASSERT_TRUE(channel.Opened());
    ASSERT_EQ(channel.Write("left over"), 9);
    ASSERT_TRUE(OpenBulk("loop"));
    EXPECT_EQ(BytesAvailable(), 0u);
}

// Names that denote no device give no address, so OpenBulk fails and the channel is closed.
TEST(PortNames, NamesOfNoDeviceAreRefused) {
    const char* const kRefused[] = {
        "",         "loopback",      "COM",        "COM0",           "COM4097",     "COM1x",       "COM1:0",
        "COM1:9x",  "COM1:9600:xon", "COM1::none", "COM1:none:",     "\\\\.\\",     "\\\\.\\LPT1", "tcp:",
        "tcp:host", "tcp::80",       "tcp:host:0", "tcp:host:65536", "tcp:host:8o", "tcp:[::1:80", "udp:host:80",
    };
    for (const char* name : kRefused) {
        SCOPED_TRACE(name);
        ThreadChannel channel(name);
        EXPECT_FALSE(channel.Opened());
        TrelCount length = 3;
        EXPECT_FALSE(WriteBulk("abc", &length));
        EXPECT_EQ(length, 3u);
    }
    ThreadChannel tooLong("tcp:" + std::string(300, 'h') + ":80");
    EXPECT_FALSE(tooLong.Opened());
    EXPECT_FALSE(OpenBulk(nullptr));
    CloseBulk();
}

}  // namespace
