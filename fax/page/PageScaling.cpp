#include "fax/page/PageScaling.h"

#include <algorithm>
#include <cmath>

namespace Fax {

namespace {

// The source pixels from `low` to `high` (in source pixels), each with the share of the span
// it covers, given to visit(source, share).
template <typename Visit>
void ForEachCovered(double low, double high, unsigned count, Visit visit) {
    const double span = high - low;
    const unsigned last = std::min(count, static_cast<unsigned>(std::ceil(high)));
    for (unsigned source = static_cast<unsigned>(low); source < last; ++source) {
        const double covered = std::min(high, source + 1.0) - std::max(low, static_cast<double>(source));
        if (covered > 0) visit(source, static_cast<float>(covered / span));
    }
}

}  // namespace

AreaScaler::AreaScaler(const GreyImage& source, unsigned width, unsigned height)
    : m_source(source),
      m_width(width),
      m_rowSpan(static_cast<double>(source.height) / height),
      m_sums(width),
      m_acrossRow(width),
      m_acrossRowIndex(source.height) {
    const double span = static_cast<double>(source.width) / width;
    m_across.reserve(static_cast<size_t>(source.width) + width);
    for (unsigned target = 0; target < width; ++target) {
        ForEachCovered(target * span, (target + 1) * span, source.width, [this, target](unsigned from, float weight) {
            m_across.push_back({from, target, weight});
        });
    }
}

const std::vector<float>& AreaScaler::Across(unsigned sourceRow) {
    if (sourceRow != m_acrossRowIndex) {
        std::fill(m_acrossRow.begin(), m_acrossRow.end(), 0.0f);
        const uint8_t* levels = m_source.Row(sourceRow);
        for (const Share& share : m_across) m_acrossRow[share.target] += share.weight * levels[share.source];
        m_acrossRowIndex = sourceRow;
    }
    return m_acrossRow;
}

void AreaScaler::NextRow(uint8_t* levels) {
    std::fill(m_sums.begin(), m_sums.end(), 0.0f);
    ForEachCovered(m_row * m_rowSpan, (m_row + 1) * m_rowSpan, m_source.height, [this](unsigned from, float weight) {
        const std::vector<float>& row = Across(from);
        for (unsigned x = 0; x < m_width; ++x) m_sums[x] += weight * row[x];
    });
    for (unsigned x = 0; x < m_width; ++x) {
        levels[x] = static_cast<uint8_t>(std::clamp(std::lround(m_sums[x]), 0L, static_cast<long>(kWhiteLevel)));
    }
    ++m_row;
}

GreyImage ScaleByArea(const GreyImage& source, unsigned width, unsigned height) {
    GreyImage scaled;
    scaled.width = width;
    scaled.height = height;
    scaled.xDpi = source.xDpi * width / source.width;
    scaled.yDpi = source.yDpi * height / source.height;
    scaled.levels.resize(static_cast<size_t>(width) * height);
    AreaScaler scaler(source, width, height);
    for (unsigned y = 0; y < height; ++y) scaler.NextRow(scaled.Row(y));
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
