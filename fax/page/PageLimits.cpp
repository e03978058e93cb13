#include "fax/page/PageLimits.h"

namespace Fax {

namespace {

constexpr unsigned kBytesPerMiBShift = 20;

std::string MiB(size_t bytes) { return std::to_string(bytes >> kBytesPerMiBShift) + " MiB"; }

}  // namespace

std::string PageSizeProblem(unsigned long long width, unsigned long long height) {
    if (width == 0 || height == 0) {
        return "the page is empty (" + std::to_string(width) + " x " + std::to_string(height) + " pixels)";
    }
    if (width > kFaxLineWidth) {
        return "the page is " + std::to_string(width) + " pixels wide, a fax line holds at most " +
               std::to_string(kFaxLineWidth);
    }
    if (height > kMaxPageLines) {
        return "the page is " + std::to_string(height) + " lines long, more than the " + std::to_string(kMaxPageLines) +
               " a fax page may have";
    }
    return std::string();
}

std::string SourceSizeProblem(unsigned long long width, unsigned long long height) {
    if (width == 0 || height == 0) {
        return PageSizeProblem(width, height);
    }
    if (width > kMaxSourceWidth || width * height > kMaxSourcePixels) {
        return "the page is " + std::to_string(width) + " pixels wide and " + std::to_string(height) +
               " lines long, more than a page to be scaled may be (" + std::to_string(kMaxSourceWidth) +
               " pixels wide, " + std::to_string(kMaxSourcePixels / 1000000) + " million pixels)";
    }
    return std::string();
}

std::string PageFileBudget::Admit(unsigned long long width, unsigned long long height) {
    std::string problem = PageSizeProblem(width, height);
    if (!problem.empty()) {
        return problem;
    }
    if (m_pages == kMaxPagesPerFile) {
        return "more than " + std::to_string(kMaxPagesPerFile) + " pages, the most one file may hold";
    }
    const size_t bitmap = static_cast<size_t>((width + 7) / 8 * height);
    if (bitmap > kMaxBitmapBytesPerFile - m_bitmapBytes) {
        return "the pages so far hold more than " + MiB(kMaxBitmapBytesPerFile) +
               " of bitmap, the most one file may hold";
    }
    m_bitmapBytes += bitmap;
    ++m_pages;
    return std::string();
}

std::string PageFileBudget::AdmitCoded(size_t bytes) {
    if (bytes > kMaxPageFileBytes - m_codedBytes) {
        return "the image data of the pages together is larger than a page file may be (" + MiB(kMaxPageFileBytes) +
               ")";
    }
    m_codedBytes += bytes;
    return std::string();
}

}  // namespace Fax
