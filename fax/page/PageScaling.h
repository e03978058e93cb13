// Grey images resampled and turned, the steps that bring a page to the fax grid.
#pragma once
#include <cstdint>
#include <vector>

#include "fax/page/GreyImage.h"

namespace Fax {

// The rows of an image resampled to width x height (both at least 1) by area, one after the
// other: each new pixel is the mean of the part of the image it covers, for shrinking and
// growing alike. Holds a row of sums and the last source row resampled across, nothing more.
class AreaScaler {
public:
    AreaScaler(const GreyImage& source, unsigned width, unsigned height);
    // The next row's width levels; call it height times.
    void NextRow(uint8_t* levels);

private:
    struct Share {
        unsigned source;
        unsigned target;
        float weight;  // the share of the target's area the source pixel covers
    };
    const std::vector<float>& Across(unsigned sourceRow);

    const GreyImage& m_source;
    unsigned m_width;
    double m_rowSpan;  // source rows per new row
    std::vector<Share> m_across;
    std::vector<float> m_sums;
    std::vector<float> m_acrossRow;
    unsigned m_acrossRowIndex;
    unsigned m_row = 0;
};

// The whole image resampled (AreaScaler's rows); the resolution is scaled with it.
GreyImage ScaleByArea(const GreyImage& source, unsigned width, unsigned height);

// The image turned a quarter counter-clockwise: its top edge becomes the left edge.
GreyImage TurnQuarterLeft(const GreyImage& source);

}  // namespace Fax
