// Runs one batch on several threads at once: each thread prepares (outside the
// measured time), all start together, and the time runs until the last one is done.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>

#include "bench/Harness.h"

namespace Bench {

// One thread's share of a batch: prepared on the thread, then run, then ended there.
class Worker {
public:
    virtual ~Worker() = default;
    virtual void Prepare() {}
    virtual uint64_t Run() = 0;  // returns the operations done
    virtual void Finish() {}
};
using WorkerFactory = std::function<std::unique_ptr<Worker>()>;

BatchResult RunTeam(int threads, const WorkerFactory& makeWorker);

}  // namespace Bench
