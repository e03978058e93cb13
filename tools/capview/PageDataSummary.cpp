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

std::string PageDataSummary::Describe(bool withLines, bool toModem, unsigned negotiatedBitsPerSecond) const {
    char text[200];
    const unsigned long long bytes = m_bytes;
    if (toModem) {
        const double written = static_cast<double>(DurationUs()) / 1e6;
        int length = snprintf(text, sizeof text,
                              "%llu bytes written in %.3f s (ahead of the line, after the modem's "
                              "training)",
                              bytes, written);
        if (negotiatedBitsPerSecond != 0 && length > 0 && static_cast<size_t>(length) < sizeof text)
            snprintf(text + length, sizeof text - length, ": %.3f s on the line at %u bit/s",
                     static_cast<double>(bytes) * 8 / negotiatedBitsPerSecond, negotiatedBitsPerSecond);
    } else {
        const uint64_t spanUs = m_haveFirstByte && m_lastUs > m_firstByteUs ? m_lastUs - m_firstByteUs : 0;
        const double seconds = static_cast<double>(spanUs) / 1e6;
        const double rate = seconds > 0 ? static_cast<double>(bytes) * 8 / seconds : 0;
        int length = snprintf(text, sizeof text, "%llu bytes in %.3f s from the first byte to the end: %.0f bit/s",
                              bytes, seconds, rate);
        if (negotiatedBitsPerSecond != 0 && length > 0 && static_cast<size_t>(length) < sizeof text)
            snprintf(text + length, sizeof text - length, " (%u negotiated)", negotiatedBitsPerSecond);
    }
    std::string result = text;
    if (withLines && m_coding == Coding::Mmr) result += ", MMR";
    if (withLines && m_coding != Coding::Mmr) result += ", " + std::to_string(m_lines) + " lines";
    return result;
}

}  // namespace CapView
