// Which reader a page file needs, told by its first bytes.
#include "fax/page/PageFiles.h"

#include "fax/page/FileBytes.h"
#include "fax/page/PbmFile.h"
#include "fax/page/TiffClassF.h"

namespace Fax {

bool LoadPageFile(const std::string& path, std::vector<PageImage>& pages, std::string& error) {
    std::vector<uint8_t> bytes;
    if (!ReadFileBytes(path, bytes, error)) {
        return false;
    }
    if (LooksLikeTiff(bytes)) {
        return ReadTiffClassF(bytes, path, pages, error);
    }
    if (LooksLikePbm(bytes)) {
        PageImage page;
        if (!ReadPbm(bytes, path, page, error)) {
            return false;
        }
        pages.push_back(std::move(page));
        return true;
    }
    error = FileError(path, bytes.empty() ? "the file is empty" : "not a page file (PBM P1/P4 or TIFF)");
    return false;
}

}  // namespace Fax
