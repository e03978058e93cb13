// Grey to black and white by error diffusion: each pixel's difference from the level it is
// given goes on to its neighbours not yet decided, so every area keeps its darkness.
#pragma once
#include <cstdint>
#include <vector>

#include "fax/page/GreyImage.h"
#include "fax/page/PageImage.h"

namespace Fax {

// Floyd and Steinberg's weights (7/16 ahead, 3/16, 5/16, 1/16 on the next row), each row
// scanned the other way from the one before so that no drift builds up on one side. Rows come
// one at a time; besides the page it holds two rows of errors.
class ErrorDiffuser {
public:
    ErrorDiffuser(unsigned width, unsigned height, bool fine);
    // The next row's width levels, at most height rows.
    void AddRow(const uint8_t* levels);
    PageImage Take() { return std::move(m_page); }

private:
    PageImage m_page;
    unsigned m_row = 0;
    std::vector<float> m_current;  // errors carried to this row and the next, a column of margin either side
    std::vector<float> m_next;
};

// The whole image diffused (ErrorDiffuser's rows); the page is as wide as the image.
PageImage DiffuseToBilevel(const GreyImage& grey, bool fine);

}  // namespace Fax
