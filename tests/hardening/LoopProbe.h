// What every hardening case asks of the library afterwards: a loop channel on the
// calling thread still opens, moves 64 bytes out and back, and closes.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "tools/common/ProductLibrary.h"

namespace Hardening {

constexpr TrelCount kProbeBytes = 64;

inline void ExpectLoopRoundTrip(const Tools::ProductLibrary& dll, const std::string& what) {
    ASSERT_EQ(1, dll.OpenBulk("loop")) << what;
    unsigned char sent[kProbeBytes], received[kProbeBytes] = {};
    for (TrelCount i = 0; i < kProbeBytes; ++i) sent[i] = static_cast<unsigned char>(i * 7 + 1);
    TrelCount length = kProbeBytes;
    EXPECT_EQ(1, dll.WriteBulk(sent, &length)) << what;
    EXPECT_EQ(kProbeBytes, length) << what;
    length = kProbeBytes;
    EXPECT_EQ(1, dll.ReadBulk(received, &length)) << what;
    EXPECT_EQ(kProbeBytes, length) << what;
    EXPECT_TRUE(std::equal(sent, sent + kProbeBytes, received)) << what;
    EXPECT_EQ(1, dll.CloseBulk()) << what;
}

}  // namespace Hardening
