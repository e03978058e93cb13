// Pages as people have them (other widths and resolutions, landscape, grey and colour) brought
// to the fax grid: 1728 pixels across at 204 dpi, 196 or 98 lines per inch.
#pragma once
#include <string>
#include <vector>

#include "fax/page/GreyImage.h"
#include "fax/page/PageImage.h"

namespace Fax {

struct PageLoadSettings {
    bool fine = true;  // the resolution of pages brought to the fax grid, and of PBM pages
};

// One for each page loaded: empty when the page was a fax page already, else what was done to
// it ("2550 x 3300 grey at 300 dpi, scaled to 1728 x 2156 fine, dithered").
using ConversionNotes = std::vector<std::string>;

// What a page was before it was converted, for the note that says so.
enum class SourceKind { Bilevel, Grey, Colour, Palette };

// The page on the fax grid, or false with the reason in problem. A page wider than the fax
// line (at its resolution) is scaled to the line's width keeping its proportions; one that
// fits keeps its size and is padded with white on the right; a landscape page wider than the
// line is turned a quarter left first. An image without a resolution is taken to span the fax
// line, its pixels square, and turned when it is wider than high.
// Grey goes to black and white by error diffusion. note: "2550 x 3300 grey at 300 dpi, scaled
// to 1728 x 2156 fine, dithered".
bool FitToFaxPage(const GreyImage& source, SourceKind kind, bool fine, PageImage& page, std::string& note,
                  std::string& problem);

// A bilevel page's pixels as grey levels, at the given resolution.
GreyImage GreyOfBilevel(const PageImage& page, double xDpi, double yDpi);

}  // namespace Fax
