// Page files in and out: PBM (P1/P4) and TIFF fax pages.
// Paths are UTF-8. Every failure leaves a message naming the file and the reason.
#pragma once
#include <string>
#include <vector>

#include "fax/page/PageCoder.h"
#include "fax/page/PageImage.h"

namespace Fax {

// PBM P1/P4 (one page a file) or TIFF (one page per IFD: uncompressed, PackBits, CCITT RLE,
// group 3 MH or MR, group 4 MMR; FillOrder 1 or 2; any strips; either photometric), told apart
// by their first bytes. Narrower PBM pages are padded to kFaxLineWidth with white; TIFF pages
// are 1728 pixels wide at 204 (or 200) dpi across and keep their own resolution down (about 196
// or 200 = fine, about 98 or 100 = standard), anything else is refused with what was found and
// what is accepted; so are empty, oversized, broken or truncated files, and files beyond
// kMaxPagesPerFile or kMaxBitmapBytesPerFile. A PBM page comes in as fine.
// Appends to pages only on success.
bool LoadPageFile(const std::string& path, std::vector<PageImage>& pages, std::string& error);

// One file holding every page, as fax software and viewers read it: TIFF Class F (MH), or the
// same layout in MR or MMR.
bool WriteTiffClassF(const std::string& path, const std::vector<PageImage>& pages, std::string& error,
                     PageCoding coding = PageCoding::Mh);

// Binary PBM (P4).
bool WritePbm(const std::string& path, const PageImage& page, std::string& error);

}  // namespace Fax
