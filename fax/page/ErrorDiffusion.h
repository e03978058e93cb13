// Grey to black and white by error diffusion: each pixel's difference from the level it is
// given goes on to its neighbours not yet decided, so every area keeps its darkness.
#pragma once
#include "fax/page/GreyImage.h"
#include "fax/page/PageImage.h"

namespace Fax {

// Floyd and Steinberg's weights (7/16 ahead, 3/16, 5/16, 1/16 on the next row), each row
// scanned the other way from the one before so that no drift builds up on one side. The page
// is as wide as the image.
PageImage DiffuseToBilevel(const GreyImage& grey, bool fine);

}  // namespace Fax
