// How a TIFF page stores its pixels (bits and samples per pixel, photometric interpretation,
// palette, predictor), and its rows of samples turned into grey levels.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fax/page/PageConversion.h"
#include "fax/page/TiffDirectory.h"

namespace Fax {

struct TiffSamples {
    unsigned bitsPerSample = 1;
    unsigned samplesPerPixel = 1;
    uint32_t photometric = 0;
    bool differenced = false;            // predictor 2: each sample stored as the change from the one before
    std::vector<uint8_t> paletteLevels;  // palette pages: the grey level of each index
    SourceKind kind = SourceKind::Bilevel;

    // One sample of one bit, white or black: the form of fax pages, read as a bitmap.
    bool Bilevel() const { return kind == SourceKind::Bilevel; }
    size_t RowBytes(unsigned width) const {
        return (static_cast<size_t>(width) * samplesPerPixel * bitsPerSample + 7) / 8;
    }
};

// The layout of the directory's page; throws TiffFault naming what is not read and what is.
TiffSamples SamplesOf(const TiffDirectory& directory);

// One row as stored (the predictor undone in place) into width grey levels.
void RowToGrey(const TiffSamples& samples, uint8_t* row, unsigned width, uint8_t* levels);

}  // namespace Fax
