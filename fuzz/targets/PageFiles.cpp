// Page files a user brings: PBM (P1, P4), PGM and PPM (P2, P3, P5, P6) and TIFF (fax pages,
// and grey, colour or other-sized ones brought to the fax grid), read from bytes as
// LoadPageFile reads them. Oracles: every page is bounded (fax width, page-length limit, rows that fit);
// a page read, written again and read back is the same page.
#include <string>
#include <vector>

#include "fax/page/GreymapFile.h"
#include "fax/page/PbmFile.h"
#include "fax/page/TiffClassF.h"
#include "fuzz/targets/FuzzCheck.h"

using namespace Fax;

namespace {

const char kName[] = "fuzz.input";

bool SamePage(const PageImage& a, const PageImage& b) {
    return a.width == b.width && a.height == b.height && a.fine == b.fine && a.bits == b.bits;
}

void CheckBounded(const PageImage& page) {
    FUZZ_CHECK(page.width == kFaxLineWidth, "a page read is as wide as a fax line");
    FUZZ_CHECK(page.height > 0 && page.height <= kMaxPageLines, "a page read is within the length limit");
    FUZZ_CHECK(page.bits.size() == page.Stride() * page.height, "a page's rows fill its bits");
}

void CheckPbm(const std::vector<uint8_t>& bytes) {
    PageImage page;
    std::string error;
    if (!ReadPbm(bytes, kName, page, error)) {
        FUZZ_CHECK(error.find(kName) == 0, "a refusal names the file");
        return;
    }
    CheckBounded(page);
    PageImage again;
    FUZZ_CHECK(ReadPbm(PbmBytes(page), kName, again, error), "a page written as PBM reads back");
    FUZZ_CHECK(SamePage(page, again), "PBM read, written and read again is the same page");
}

void CheckGreymap(const std::vector<uint8_t>& bytes) {
    PageImage page;
    std::string note, error;
    if (!ReadGreymap(bytes, kName, PageLoadSettings(), page, note, error)) {
        FUZZ_CHECK(error.find(kName) == 0, "a refusal names the file");
        return;
    }
    CheckBounded(page);
    FUZZ_CHECK(!note.empty(), "a grey page read says how it was converted");
}

void CheckTiff(const std::vector<uint8_t>& bytes) {
    std::vector<PageImage> pages;
    std::string error;
    if (!ReadTiffClassF(bytes, kName, pages, error)) {
        FUZZ_CHECK(error.find(kName) == 0, "a refusal names the file");
        return;
    }
    FUZZ_CHECK(!pages.empty(), "a TIFF read has pages");
    for (const PageImage& page : pages) CheckBounded(page);
    std::vector<PageImage> again;
    FUZZ_CHECK(ReadTiffClassF(TiffClassFBytes(pages), kName, again, error), "pages written as TIFF read back");
    FUZZ_CHECK(again.size() == pages.size(), "every page written as TIFF reads back");
    for (size_t i = 0; i < pages.size(); ++i) {
        FUZZ_CHECK(SamePage(pages[i], again[i]), "TIFF read, written and read again is the same page");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::vector<uint8_t> bytes(data, data + size);
    if (LooksLikePbm(bytes)) CheckPbm(bytes);
    if (LooksLikeGreymap(bytes)) CheckGreymap(bytes);
    if (LooksLikeTiff(bytes)) CheckTiff(bytes);
    return 0;
}
