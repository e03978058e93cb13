// What a document takes on the line in each coding, measured before a call: the session sends
// in the smallest coding the remote allows (MH is smaller than MR or MMR for halftones, whose
// runs are short), and the sender can say how long the document will take.
#pragma once
#include <array>
#include <cstddef>
#include <vector>

#include "fax/page/PageCoder.h"
#include "fax/page/PageImage.h"

namespace Fax {

struct CodingSizes {
    std::array<std::vector<size_t>, 3> pageBytes;  // by PageCoding: each page's bytes, no fill
    size_t Total(PageCoding coding) const;
};

// Each page coded in MH, MR and MMR (MMR only when withMmr).
CodingSizes MeasureCodings(const std::vector<PageImage>& pages, bool withMmr = true);

// Of MH and what is allowed (MR, MMR), the coding of the fewest bytes; a tie goes to the
// better coding.
PageCoding SmallestCoding(const CodingSizes& sizes, bool mrAllowed, bool mmrAllowed);

// The seconds bytes of page data take at bitsPerSecond.
double LineSeconds(size_t bytes, unsigned bitsPerSecond);

}  // namespace Fax
