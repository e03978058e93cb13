// A small benchmark harness: batches timed on the performance counter, warm-up batches
// first, then repetitions whose median is kept. Two workloads that are compared run in
// alternation, so drift of a noisy machine hits both alike.
#pragma once
#include <cstdint>
#include <functional>

namespace Bench {

// What one batch did and how long its measured part took.
struct BatchResult {
    uint64_t operations = 0;
    double micros = 0;
};
using Batch = std::function<BatchResult()>;

struct HarnessPlan {
    int warmUpBatches = 2;
    int repetitions = 11;
};

// Median cost of one operation, in microseconds.
struct Comparison {
    double productMicros = 0;
    double limitMicros = 0;
};

double MedianMicrosPerOp(const Batch& batch, const HarnessPlan& plan);
Comparison CompareAlternating(const Batch& product, const Batch& limit, const HarnessPlan& plan);

// Times a whole call that returns its operation count.
BatchResult TimeCall(const std::function<uint64_t()>& call);

int64_t ReadTicks();
double MicrosSince(int64_t startTicks);

}  // namespace Bench
