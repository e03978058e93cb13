#include "fax/page/ErrorDiffusion.h"

#include <algorithm>

namespace Fax {

namespace {

constexpr float kAhead = 7.0f / 16, kBehindBelow = 3.0f / 16, kBelow = 5.0f / 16, kAheadBelow = 1.0f / 16;
constexpr float kThreshold = (kBlackLevel + kWhiteLevel) / 2.0f;

}  // namespace

ErrorDiffuser::ErrorDiffuser(unsigned width, unsigned height, bool fine)
    : m_current(width + 2, 0.0f), m_next(width + 2, 0.0f) {
    m_page.width = width;
    m_page.height = height;
    m_page.fine = fine;
    m_page.bits.assign(m_page.Stride() * height, 0);
}

void ErrorDiffuser::AddRow(const uint8_t* levels) {
    if (m_row == m_page.height) return;
    const unsigned width = m_page.width;
    const bool rightward = m_row % 2 == 0;
    const int step = rightward ? 1 : -1;
    uint8_t* bits = m_page.bits.data() + m_row * m_page.Stride();
    for (unsigned i = 0; i < width; ++i) {
        const unsigned x = rightward ? i : width - 1 - i;
        const size_t at = x + 1;
        const float wanted = levels[x] + m_current[at];
        const bool black = wanted < kThreshold;
        if (black) bits[x / 8] |= static_cast<uint8_t>(0x80u >> (x % 8));
        const float error = wanted - (black ? kBlackLevel : kWhiteLevel);
        m_current[at + step] += error * kAhead;
        m_next[at - step] += error * kBehindBelow;
        m_next[at] += error * kBelow;
        m_next[at + step] += error * kAheadBelow;
    }
    m_current.swap(m_next);
    std::fill(m_next.begin(), m_next.end(), 0.0f);
    ++m_row;
}

PageImage DiffuseToBilevel(const GreyImage& grey, bool fine) {
    ErrorDiffuser diffuser(grey.width, grey.height, fine);
    for (unsigned y = 0; y < grey.height; ++y) diffuser.AddRow(grey.Row(y));
    return diffuser.Take();
}

}  // namespace Fax
