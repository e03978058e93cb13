// The text of a netpbm file's header (and of its plain-text pixels): numbers between
// whitespace and comments.
#pragma once
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace Fax {

// Any dimension above this is absurd already; the value stops growing there, so it cannot overflow.
constexpr unsigned long long kDimensionCeiling = 1000000000000ULL;

class NetpbmText {
public:
    explicit NetpbmText(const std::vector<uint8_t>& bytes) : m_bytes(bytes) {}

    // Whitespace and comments ("#" to the end of the line) between header fields and P1 pixels.
    void SkipSeparators() {
        while (m_position < m_bytes.size()) {
            if (m_bytes[m_position] == '#') {
                while (m_position < m_bytes.size() && m_bytes[m_position] != '\n' && m_bytes[m_position] != '\r') {
                    ++m_position;
                }
            } else if (std::isspace(m_bytes[m_position])) {
                ++m_position;
            } else {
                return;
            }
        }
    }
    bool ReadNumber(unsigned long long& value) {
        SkipSeparators();
        unsigned digits = 0;
        value = 0;
        while (m_position < m_bytes.size() && std::isdigit(m_bytes[m_position])) {
            if (value < kDimensionCeiling) {
                value = value * 10 + (m_bytes[m_position] - '0');
            }
            ++m_position;
            ++digits;
        }
        return digits > 0;
    }
    bool AtEnd() const { return m_position >= m_bytes.size(); }
    uint8_t Next() { return m_bytes[m_position++]; }
    size_t Remaining() const { return m_bytes.size() - m_position; }
    const uint8_t* Here() const { return m_bytes.data() + m_position; }

private:
    const std::vector<uint8_t>& m_bytes;
    size_t m_position = 0;
};

}  // namespace Fax
