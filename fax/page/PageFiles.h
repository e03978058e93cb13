// Page files in and out: TIFF and netpbm pages in, TIFF fax pages and PBM out.
// Paths are UTF-8. Every failure leaves a message naming the file and the reason.
#pragma once
#include <string>
#include <vector>

#include "fax/page/PageCoder.h"
#include "fax/page/PageConversion.h"
#include "fax/page/PageImage.h"

namespace Fax {

// TIFF (one page per IFD: uncompressed, PackBits, LZW, Deflate, CCITT RLE, group 3 MH or MR,
// group 4 MMR; FillOrder 1 or 2; any strips; bitmaps, grey, palette or RGB), PBM P1/P4, PGM
// P2/P5 or PPM P3/P6 (one page a file), told apart by their first bytes. A TIFF bitmap 1728
// pixels wide at 204 (or 200) dpi across keeps its own resolution down (about 196 or 200 =
// fine, about 98 or 100 = standard); a PBM page no wider than 1728 is padded with white and
// comes in at settings' resolution. Every other page is brought to the fax grid at settings'
// resolution (FitToFaxPage: scaled, turned, dithered), with a note in notes, one for each page
// (empty for a page taken as it is). What cannot be read is refused with what was found and
// what is accepted; so are empty, oversized, broken or truncated files, and files beyond the
// limits of PageLimits.h. Appends to pages only on success.
bool LoadPageFile(const std::string& path, std::vector<PageImage>& pages, std::string& error,
                  const PageLoadSettings& settings = PageLoadSettings(), ConversionNotes* notes = nullptr);

// One file holding every page, as fax software and viewers read it: TIFF Class F (MH), or the
// same layout in MR or MMR.
bool WriteTiffClassF(const std::string& path, const std::vector<PageImage>& pages, std::string& error,
                     PageCoding coding = PageCoding::Mh);

// Binary PBM (P4).
bool WritePbm(const std::string& path, const PageImage& page, std::string& error);

}  // namespace Fax
