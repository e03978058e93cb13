// Which reader a page file needs, told by its first bytes.
#include "fax/page/PageFiles.h"

#include "fax/page/FileBytes.h"
#include "fax/page/GreymapFile.h"
#include "fax/page/PbmFile.h"
#include "fax/page/TiffClassF.h"

namespace Fax {

namespace {

// The one page of a netpbm file and its note.
bool AddPage(bool read, PageImage& page, const std::string& note, std::vector<PageImage>& pages,
             ConversionNotes* notes) {
    if (!read) return false;
    pages.push_back(std::move(page));
    if (notes != nullptr) notes->push_back(note);
    return true;
}

}  // namespace

bool LoadPageFile(const std::string& path, std::vector<PageImage>& pages, std::string& error,
                  const PageLoadSettings& settings, ConversionNotes* notes) {
    std::vector<uint8_t> bytes;
    if (!ReadFileBytes(path, bytes, error)) {
        return false;
    }
    if (LooksLikeTiff(bytes)) {
        return ReadTiffClassF(bytes, path, pages, error, settings, notes);
    }
    PageImage page;
    std::string note;
    if (LooksLikePbm(bytes)) {
        return AddPage(ReadPbm(bytes, path, page, error, settings, &note), page, note, pages, notes);
    }
    if (LooksLikeGreymap(bytes)) {
        return AddPage(ReadGreymap(bytes, path, settings, page, note, error), page, note, pages, notes);
    }
    error = FileError(path, bytes.empty() ? "the file is empty" : "not a page file (TIFF, PBM, PGM or PPM)");
    return false;
}

}  // namespace Fax
