// Grey images resampled and turned, the steps that bring a page to the fax grid.
#pragma once
#include "fax/page/GreyImage.h"

namespace Fax {

// The image resampled to width x height (both at least 1) by area: each new pixel is the mean of
// the part of the image it covers, for shrinking and growing alike. The resolution is scaled
// with it. Reads the image row by row; besides the result it holds a sum for each new pixel.
GreyImage ScaleByArea(const GreyImage& source, unsigned width, unsigned height);

// The image turned a quarter counter-clockwise: its top edge becomes the left edge.
GreyImage TurnQuarterLeft(const GreyImage& source);

}  // namespace Fax
