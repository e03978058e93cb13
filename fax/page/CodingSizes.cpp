#include "fax/page/CodingSizes.h"

#include <numeric>

namespace Fax {

namespace {

constexpr PageCoding kCodings[] = {PageCoding::Mh, PageCoding::Mr, PageCoding::Mmr};
constexpr double kBitsPerByte = 8;

size_t IndexOf(PageCoding coding) { return static_cast<size_t>(coding); }

}  // namespace

size_t CodingSizes::Total(PageCoding coding) const {
    const std::vector<size_t>& bytes = pageBytes[IndexOf(coding)];
    return std::accumulate(bytes.begin(), bytes.end(), size_t{0});
}

CodingSizes MeasureCodings(const std::vector<PageImage>& pages, bool withMmr) {
    CodingSizes sizes;
    for (PageCoding coding : kCodings) {
        if (coding == PageCoding::Mmr && !withMmr) continue;
        EncodeSettings settings;
        settings.coding = coding;
        for (const PageImage& page : pages)
            sizes.pageBytes[IndexOf(coding)].push_back(EncodePage(page, settings).size());
    }
    return sizes;
}

PageCoding SmallestCoding(const CodingSizes& sizes, bool mrAllowed, bool mmrAllowed) {
    PageCoding smallest = PageCoding::Mh;
    for (PageCoding coding : {PageCoding::Mr, PageCoding::Mmr}) {
        const bool allowed = coding == PageCoding::Mr ? mrAllowed : mmrAllowed;
        if (allowed && sizes.pageBytes[IndexOf(coding)].size() == sizes.pageBytes[IndexOf(PageCoding::Mh)].size() &&
            sizes.Total(coding) <= sizes.Total(smallest)) {
            smallest = coding;
        }
    }
    return smallest;
}

double LineSeconds(size_t bytes, unsigned bitsPerSecond) {
    return bitsPerSecond == 0 ? 0 : bytes * kBitsPerByte / bitsPerSecond;
}

}  // namespace Fax
