// The workloads: bulk pairs through the library, the same pairs on the device directly
// with the enable tests' waits, and the raw line writer.
#pragma once
#include <cstdint>

#include "bench/Limits.h"
#include "bench/ThreadTeam.h"
#include "tools/common/ProductLibrary.h"

namespace Bench {

// Bytes moved by each WriteBulk and ReadBulk.
constexpr uint32_t kPairBytes = 64;

// `pairs` WriteBulk+ReadBulk pairs on the thread's own loop channel; counts
// `unitsPerCall` operations per traced call (1 for calls, 2 for entry and exit lines).
WorkerFactory ProductPairs(const Tools::ProductLibrary& library, uint64_t pairs, uint64_t unitsPerCall);
// The same pairs on a loop stream of the thread's own, each stream call between two
// enable tests' worth of mutex passes; counts one operation per call.
WorkerFactory DirectPairs(ModuleLock& lock, const NamedMutex& mutex, uint64_t pairs);
// `lines` lines through the raw writer.
WorkerFactory RawLines(const RawLineWriter& writer, uint64_t lines);

// Pairs on the calling thread (its channel must be open).
void RunProductPairs(const Tools::ProductLibrary& library, uint64_t pairs);

}  // namespace Bench
