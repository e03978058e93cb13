// A TIFF Class F file written page by page as pages come in. A reader that opens it at any
// moment finds a whole TIFF file holding every page added so far: the first page makes the file
// at once (written beside it, then renamed into place); each later page is appended after the
// last, and only once its strip and directory are on disk is it linked from the directory
// before it (one 4-byte write). Nothing of a page stays in memory after Add. A page that would
// take the file past the limits of PageLimits.h is refused, so the file stays one the page-file
// reader takes.
#pragma once
#include <cstdint>
#include <string>

#include "fax/page/FileBytes.h"
#include "fax/page/PageCoder.h"
#include "fax/page/PageImage.h"
#include "fax/page/PageLimits.h"

namespace Fax {

class TiffPageFile {
public:
    // Pages coded in MH (TIFF Class F), MR or MMR.
    explicit TiffPageFile(std::string path, PageCoding coding = PageCoding::Mh)
        : m_path(std::move(path)), m_coding(coding) {}

    // False with the reason (naming the file) when the page could not be written; the file
    // then still holds every page added before.
    bool Add(const PageImage& page, std::string& error);
    unsigned Pages() const { return m_pages; }
    const std::string& Path() const { return m_path; }

private:
    std::string m_path;
    PageCoding m_coding;
    GrowingFile m_file;
    PageFileBudget m_budget;  // the pages written
    size_t m_lastLink = 0;    // where the last directory's next-directory offset sits
    unsigned m_pages = 0;
};

}  // namespace Fax
