#include "logging/CounterMicros.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>

using namespace OrvikLogging;

namespace {

struct TicksCase {
    int64_t ticks;
    int64_t frequency;
    int64_t expected;
};

void PrintTo(const TicksCase& c, std::ostream* os) { *os << c.ticks << " ticks at " << c.frequency << " Hz"; }

class CounterConversion : public ::testing::TestWithParam<TicksCase> {};

TEST_P(CounterConversion, IsExactOverTheWholeRange) {
    EXPECT_EQ(CounterTicksToMicroseconds(GetParam().ticks, GetParam().frequency), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, CounterConversion,
                         ::testing::Values(TicksCase{0, 10000000, 0}, TicksCase{10000000, 10000000, 1000000},
                                           TicksCase{15, 10000000, 1}, TicksCase{-15, 10000000, -1},
                                           // Products far beyond 64 bits, results exact.
                                           TicksCase{INT64_MAX, 10000000, 922337203685477580LL},
                                           TicksCase{INT64_MAX, 3000000000LL, 3074457345618258LL},
                                           TicksCase{3000000000LL * 86400 * 20, 3000000000LL, 1728000000000LL},
                                           TicksCase{INT64_MAX, 10000000000000LL, 922337203685LL},
                                           // A refused frequency counts as a microsecond counter.
                                           TicksCase{123, 0, 123},
                                           // Results that do not fit saturate.
                                           TicksCase{INT64_MAX, 1000, INT64_MAX},
                                           TicksCase{INT64_MIN, 1000, INT64_MIN}));

}  // namespace
