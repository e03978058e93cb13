#include "tools/capview/PageDataSummary.h"

#include <cstdio>

namespace CapView {

namespace {

const unsigned kEolZeros = 11;  // an EOL is eleven zeros and a one

}  // namespace

void PageDataSummary::Start(uint64_t timeUs, Coding coding) {
    *this = PageDataSummary();
    m_firstUs = m_lastUs = timeUs;
    m_coding = coding;
}

void PageDataSummary::Add(uint8_t byte) {
    ++m_bytes;
    for (int bit = 0; bit < 8; ++bit) {
        if (m_tagDue) {
            m_tagDue = false;
            m_zeros = (byte >> bit) & 1 ? 0 : 1;
            continue;
        }
        if ((byte >> bit) & 1) {
            if (m_zeros >= kEolZeros) {
                if (m_lineHasData) ++m_lines;
                m_lineHasData = false;
                m_tagDue = m_coding == Coding::Mr;
            } else {
                m_lineHasData = true;
            }
            m_zeros = 0;
        } else {
            ++m_zeros;
        }
    }
}

std::string PageDataSummary::Describe(bool withLines) const {
    char text[160];
    double seconds = static_cast<double>(DurationUs()) / 1e6;
    double rate = seconds > 0 ? static_cast<double>(m_bytes) * 8 / seconds : 0;
    snprintf(text, sizeof text, "%llu bytes, %.3f s, %.0f bit/s", static_cast<unsigned long long>(m_bytes), seconds,
             rate);
    std::string result = text;
    if (withLines && m_coding == Coding::Mmr) result += ", MMR";
    if (withLines && m_coding != Coding::Mmr) result += ", " + std::to_string(m_lines) + " lines";
    return result;
}

}  // namespace CapView
