#include "bench/Harness.h"

#include <windows.h>

#include <algorithm>
#include <vector>

namespace Bench {

namespace {

double Median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

int64_t Frequency() {
    static const int64_t frequency = [] {
        LARGE_INTEGER f;
        return ::QueryPerformanceFrequency(&f) && f.QuadPart > 0 ? f.QuadPart : 1000000;
    }();
    return frequency;
}

double MicrosPerOp(const Batch& batch) {
    const BatchResult result = batch();
    return result.operations ? result.micros / static_cast<double>(result.operations) : 0;
}

}  // namespace

int64_t ReadTicks() {
    LARGE_INTEGER now;
    ::QueryPerformanceCounter(&now);
    return now.QuadPart;
}

double MicrosSince(int64_t startTicks) {
    return static_cast<double>(ReadTicks() - startTicks) * 1e6 / static_cast<double>(Frequency());
}

BatchResult TimeCall(const std::function<uint64_t()>& call) {
    const int64_t start = ReadTicks();
    BatchResult result;
    result.operations = call();
    result.micros = MicrosSince(start);
    return result;
}

double MedianMicrosPerOp(const Batch& batch, const HarnessPlan& plan) {
    for (int i = 0; i < plan.warmUpBatches; ++i) batch();
    std::vector<double> samples;
    for (int i = 0; i < plan.repetitions; ++i) samples.push_back(MicrosPerOp(batch));
    return Median(samples);
}

Comparison CompareAlternating(const Batch& product, const Batch& limit, const HarnessPlan& plan) {
    for (int i = 0; i < plan.warmUpBatches; ++i) {
        product();
        limit();
    }
    std::vector<double> productSamples, limitSamples;
    for (int i = 0; i < plan.repetitions; ++i) {
        // Which one goes first alternates too.
        if (i % 2) {
            productSamples.push_back(MicrosPerOp(product));
            limitSamples.push_back(MicrosPerOp(limit));
        } else {
            limitSamples.push_back(MicrosPerOp(limit));
            productSamples.push_back(MicrosPerOp(product));
        }
    }
    return Comparison{Median(productSamples), Median(limitSamples)};
}

}  // namespace Bench
