// Grey and colour netpbm files: PGM (P2 text, P5 binary) and PPM (P3, P6), one page a file,
// samples of one or two bytes (maxval up to 65535).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "fax/page/PageConversion.h"
#include "fax/page/PageImage.h"

namespace Fax {

// Whether the bytes start like a PGM or PPM file.
bool LooksLikeGreymap(const std::vector<uint8_t>& bytes);

// The page brought to the fax grid (a netpbm file has no resolution: see FitToFaxPage), the
// note saying how; path names the file in messages.
bool ReadGreymap(const std::vector<uint8_t>& bytes, const std::string& path, const PageLoadSettings& settings,
                 PageImage& page, std::string& note, std::string& error);

}  // namespace Fax
