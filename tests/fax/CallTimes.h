// How long the channel calls take as their caller sees them, for fax_channels --call-times:
// the scale benchmark's figures for runs without logging (with logging on, the log's own
// durations say the same from inside). Every thread counts into one histogram per call, so
// the data path stays free of allocation and locks.
#pragma once
#include <cstdio>

#include "fax/channel/BulkExports.h"

namespace FaxChannels {

// The six exports of `real` (which must outlive every call), with WriteBulk, ReadBulk and
// BytesAvailable passing through a stopwatch that counts each call's microseconds.
Fax::BulkExports TimedExports(const Fax::BulkExports& real);

// One line per timed call: "calls: WriteBulk 1234, median 120 us, p99 850 us" (bucket
// resolution: exact up to 1 ms, about 3 % above).
void PrintCallTimes(std::FILE* out);

}  // namespace FaxChannels
