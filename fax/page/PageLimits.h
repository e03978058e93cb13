// The limits every page and every page file keeps, checked before anything is allocated for
// them. The page-file reader and every writer of page files (the receiver's above all) count
// against the same numbers, so a file written here is a file read here.
#pragma once
#include <cstddef>
#include <string>

namespace Fax {

// Pixels in a scan line of an ISO A4 page at 8 pixels per millimetre.
constexpr unsigned kFaxLineWidth = 1728;

// Pages longer than this (about 8.5 m fine) are taken as hostile rather than allocated.
constexpr unsigned kMaxPageLines = 65535;

// Page files larger than this are refused unread, and no writer makes one.
constexpr size_t kMaxPageFileBytes = 64u << 20;

// What one file may hold: more pages than a fax carries in practice, and bitmaps of about 540
// fine A4 pages together.
constexpr unsigned kMaxPagesPerFile = 1000;
constexpr size_t kMaxBitmapBytesPerFile = 256u << 20;

// Pages brought to the fax grid (scaled, turned, dithered) are held whole as grey, a byte a
// pixel: wider or larger ones than these are refused (A4 at 600 dpi is 35 million pixels).
constexpr unsigned kMaxSourceWidth = 8192;
constexpr size_t kMaxSourcePixels = 36000000;
// A page brought to the fax grid is at most this long (about 1.3 m fine, four A4 pages): any
// document page is far shorter, and a tiny image blown up to a page of the longest kind is work
// for nothing.
constexpr unsigned kMaxConvertedPageLines = 10000;

// Empty when a page of that size can be sent, else the reason it cannot.
std::string PageSizeProblem(unsigned long long width, unsigned long long height);

// Empty when a page of that size can be brought to the fax grid, else the reason it cannot.
std::string SourceSizeProblem(unsigned long long width, unsigned long long height);

// The pages of one file counted against the file's limits, one by one as a reader takes them
// or a writer adds them.
class PageFileBudget {
public:
    // Empty, and the page counted, when a page of that size fits in the file; else the reason.
    std::string Admit(unsigned long long width, unsigned long long height);
    // Empty, and the bytes counted, when coded data of that size fits in the file; else the reason.
    std::string AdmitCoded(size_t bytes);
    unsigned Pages() const { return m_pages; }

private:
    unsigned m_pages = 0;
    size_t m_bitmapBytes = 0;
    size_t m_codedBytes = 0;
};

}  // namespace Fax
