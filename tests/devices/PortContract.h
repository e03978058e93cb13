// What every device of the reference library does alike, as one table of tests
// (PortContractTest.cpp) that each device's test program instantiates with its ports:
// a read with nothing waiting succeeds with no bytes, and FlushBulk drains waiting input
// and says whether there was any.
#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "tests/devices/ThreadChannel.h"

namespace DeviceTests {

// One device, with whatever peer it needs running for the life of the object.
class PortUnderTest {
public:
    virtual ~PortUnderTest() = default;
    virtual std::string Name() const = 0;
    // Written in the quiet case; the device must not answer it. Empty: nothing is written.
    virtual std::string Unanswered() const { return ""; }
    // Writes what the device answers and waits until the answer waits at the channel.
    virtual void MakeInputWait(ThreadChannel& channel) = 0;
};

struct PortFactory {
    const char* label;  // the row's name in the test names
    // A port on which nothing arrives unasked, and one that answers MakeInputWait.
    std::unique_ptr<PortUnderTest> (*quiet)();
    std::unique_ptr<PortUnderTest> (*answering)();
};

class PortContract : public ::testing::TestWithParam<PortFactory> {};

inline std::string PortLabel(const ::testing::TestParamInfo<PortFactory>& info) { return info.param.label; }

}  // namespace DeviceTests
