#include "fax/page/PageScaling.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace Fax {

namespace {

// How much of one source pixel goes into one new pixel.
struct Share {
    unsigned source;
    unsigned target;
    float weight;  // the share of the target's area the source pixel covers
};

// The shares along one axis of `from` source pixels resampled to `to`, in source order.
std::vector<Share> SharesAlong(unsigned from, unsigned to) {
    std::vector<Share> shares;
    const double span = static_cast<double>(from) / to;  // source pixels per target pixel
    shares.reserve(from + to);
    for (unsigned target = 0; target < to; ++target) {
        const double low = target * span;
        const double high = (target + 1) * span;
        const unsigned first = static_cast<unsigned>(low);
        const unsigned last = std::min(from, static_cast<unsigned>(std::ceil(high)));
        for (unsigned source = first; source < last; ++source) {
            const double covered = std::min(high, source + 1.0) - std::max(low, static_cast<double>(source));
            if (covered > 0) shares.push_back({source, target, static_cast<float>(covered / span)});
        }
    }
    std::stable_sort(shares.begin(), shares.end(), [](const Share& a, const Share& b) { return a.source < b.source; });
    return shares;
}

}  // namespace

GreyImage ScaleByArea(const GreyImage& source, unsigned width, unsigned height) {
    GreyImage scaled;
    scaled.width = width;
    scaled.height = height;
    scaled.xDpi = source.xDpi * width / source.width;
    scaled.yDpi = source.yDpi * height / source.height;
    const std::vector<Share> across = SharesAlong(source.width, width);
    const std::vector<Share> down = SharesAlong(source.height, height);
    std::vector<float> sums(static_cast<size_t>(width) * height, 0.0f);
    std::vector<float> row(width);
    size_t next = 0;
    for (unsigned y = 0; y < source.height; ++y) {
        std::fill(row.begin(), row.end(), 0.0f);
        const uint8_t* levels = source.Row(y);
        for (const Share& share : across) row[share.target] += share.weight * levels[share.source];
        for (; next < down.size() && down[next].source == y; ++next) {
            float* target = sums.data() + static_cast<size_t>(down[next].target) * width;
            for (unsigned x = 0; x < width; ++x) target[x] += down[next].weight * row[x];
        }
    }
    scaled.levels.resize(sums.size());
    std::transform(sums.begin(), sums.end(), scaled.levels.begin(), [](float sum) {
        return static_cast<uint8_t>(std::clamp(std::lround(sum), 0L, static_cast<long>(kWhiteLevel)));
    });
    return scaled;
}

GreyImage TurnQuarterLeft(const GreyImage& source) {
    GreyImage turned;
    turned.width = source.height;
    turned.height = source.width;
    turned.xDpi = source.yDpi;
    turned.yDpi = source.xDpi;
    turned.levels.resize(source.levels.size());
    for (unsigned y = 0; y < turned.height; ++y) {
        uint8_t* row = turned.Row(y);
        const unsigned sourceX = source.width - 1 - y;
        for (unsigned x = 0; x < turned.width; ++x) row[x] = source.At(sourceX, x);
    }
    return turned;
}

}  // namespace Fax
