#include "fax/page/ChangingElements.h"

namespace Fax {

void ChangingElements::Clear() {
    Begin();
    Close();
}

void ChangingElements::FromRow(const uint8_t* row) {
    m_changes.clear();
    bool black = false;
    for (unsigned x = 0; x < m_width; ++x) {
        const bool pixel = (row[x / 8] >> (7 - x % 8)) & 1u;
        if (pixel != black) {
            m_changes.push_back(x);
            black = pixel;
        }
    }
    m_count = m_changes.size();
    m_changes.push_back(m_width);
    m_changes.push_back(m_width);
}

void ChangingElements::Add(unsigned x) {
    if (!m_changes.empty() && m_changes.back() == x) {
        m_changes.pop_back();
    } else {
        m_changes.push_back(x);
    }
}

void ChangingElements::Close() {
    while (!m_changes.empty() && m_changes.back() >= m_width) {
        m_changes.pop_back();
    }
    m_count = m_changes.size();
    m_changes.push_back(m_width);
    m_changes.push_back(m_width);
}

void ChangingElements::Paint(uint8_t* row) const {
    for (size_t i = 0; i + 1 <= m_count; i += 2) {
        const unsigned end = i + 1 < m_count ? m_changes[i + 1] : m_width;
        for (unsigned x = m_changes[i]; x < end; ++x) {
            row[x / 8] = static_cast<uint8_t>(row[x / 8] | (0x80u >> (x % 8)));
        }
    }
}

size_t ChangingElements::NextOpposite(size_t from, int a0, bool black) const {
    size_t i = from;
    while (i < m_count && static_cast<int>(m_changes[i]) <= a0) {
        ++i;
    }
    // Even indices open black: below a white a0, b1 is at an even index.
    if (i < m_count && (i % 2 == 1) != black) {
        ++i;
    }
    return i;
}

}  // namespace Fax
