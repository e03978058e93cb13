// The cases every device shares (PortContract.h); each device's program instantiates them.
#include "tests/devices/PortContract.h"

namespace DeviceTests {
namespace {

TEST_P(PortContract, ReadWithNothingWaitingSucceedsWithNoBytes) {
    const std::unique_ptr<PortUnderTest> port = GetParam().quiet();
    ThreadChannel channel(port->Name());
    ASSERT_TRUE(channel.Opened());
    const std::string unanswered = port->Unanswered();
    if (!unanswered.empty()) {
        ASSERT_EQ(channel.Write(unanswered), static_cast<long>(unanswered.size()));
    }
    std::string received = "x";
    EXPECT_TRUE(channel.ReadOnce(received));
    EXPECT_EQ(received, "");
    EXPECT_FALSE(FlushBulk());
}

TEST_P(PortContract, FlushDrainsWaitingInputAndSaysWhetherThereWasAny) {
    const std::unique_ptr<PortUnderTest> port = GetParam().answering();
    ThreadChannel channel(port->Name());
    ASSERT_TRUE(channel.Opened());
    EXPECT_FALSE(FlushBulk());
    ASSERT_NO_FATAL_FAILURE(port->MakeInputWait(channel));
    EXPECT_TRUE(FlushBulk());
    EXPECT_EQ(BytesAvailable(), 0u);
}

}  // namespace
}  // namespace DeviceTests
