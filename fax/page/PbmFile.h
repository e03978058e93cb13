// Portable bitmaps: P1 (text) and P4 (binary) in, P4 out.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "fax/page/PageConversion.h"
#include "fax/page/PageImage.h"

namespace Fax {

// Whether the bytes start like a PBM file.
bool LooksLikePbm(const std::vector<uint8_t>& bytes);

// The one page of a PBM file at the resolution settings give, padded to the fax width, or
// scaled to it when wider (note says so); path names the file in messages.
bool ReadPbm(const std::vector<uint8_t>& bytes, const std::string& path, PageImage& page, std::string& error,
             const PageLoadSettings& settings = PageLoadSettings(), std::string* note = nullptr);

std::vector<uint8_t> PbmBytes(const PageImage& page);

}  // namespace Fax
