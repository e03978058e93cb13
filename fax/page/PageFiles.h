// Page files in and out: PBM (P1/P4) and TIFF Class F (one-dimensional MH).
// Paths are UTF-8. Every failure leaves a message naming the file and the reason.
#pragma once
#include <string>
#include <vector>

#include "fax/page/PageImage.h"

namespace Fax {

// PBM P1/P4 (one page a file) or TIFF Class F (MH, one page per IFD, FillOrder 1 or 2), told
// apart by their first bytes. Narrower pages are padded to kFaxLineWidth with white; wider,
// empty, oversized, broken or truncated files are refused. A TIFF page keeps its own resolution
// (YResolution about 196 = fine, about 98 = standard); a PBM page comes in as fine.
// Appends to pages only on success.
bool LoadPageFile(const std::string& path, std::vector<PageImage>& pages, std::string& error);

// One file holding every page, as fax software and viewers read it.
bool WriteTiffClassF(const std::string& path, const std::vector<PageImage>& pages, std::string& error);

// Binary PBM (P4).
bool WritePbm(const std::string& path, const PageImage& page, std::string& error);

}  // namespace Fax
