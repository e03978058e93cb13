#include "fax/page/TiffPageFile.h"

#include <cstdint>
#include <vector>

#include "fax/page/TiffClassF.h"

namespace Fax {

bool TiffPageFile::Add(const PageImage& page, std::string& error) {
    const std::string which = "page " + std::to_string(m_pages + 1);
    PageFileBudget budget = m_budget;
    std::string overLimit = budget.Admit(page.width, page.height);
    if (!overLimit.empty()) {
        error = FileError(m_path, which + " is not written: " + overLimit);
        return false;
    }
    const size_t offset = m_pages == 0 ? 0 : m_file.Size();
    TiffPagePiece piece = TiffPageBytes(page, offset, m_pages, m_coding);
    if (piece.bytes.size() > kMaxPageFileBytes - offset) {
        error = FileError(m_path, which + " is not written: it would take the file past " +
                                      std::to_string(kMaxPageFileBytes >> 20) + " MiB, the most a page file may hold");
        return false;
    }
    if (m_pages == 0) {
        if (!m_file.Create(m_path, piece.bytes, error)) return false;
    } else {
        if (!m_file.Append(piece.bytes, error)) return false;
        const uint32_t directory = static_cast<uint32_t>(piece.directory);
        const std::vector<uint8_t> link = {static_cast<uint8_t>(directory), static_cast<uint8_t>(directory >> 8),
                                           static_cast<uint8_t>(directory >> 16),
                                           static_cast<uint8_t>(directory >> 24)};
        if (!m_file.Patch(m_lastLink, link, error)) return false;
    }
    m_lastLink = piece.nextLink;
    m_budget = budget;
    ++m_pages;
    return true;
}

}  // namespace Fax
