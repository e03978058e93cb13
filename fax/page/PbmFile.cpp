#include "fax/page/PbmFile.h"

#include <cctype>
#include <cstring>

#include "fax/page/FileBytes.h"
#include "fax/page/PageFiles.h"
#include "fax/page/PageLimits.h"

namespace Fax {
namespace {

// Any dimension above this is absurd already; the value stops growing there, so it cannot overflow.
constexpr unsigned long long kDimensionCeiling = 1000000000000ULL;

class PbmText {
public:
    explicit PbmText(const std::vector<uint8_t>& bytes) : m_bytes(bytes) {}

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

bool ReadTextPixels(PbmText& text, PageImage& page, std::string& reason) {
    for (unsigned y = 0; y < page.height; ++y) {
        for (unsigned x = 0; x < page.width; ++x) {
            text.SkipSeparators();
            if (text.AtEnd()) {
                reason = "truncated: the pixels stop in line " + std::to_string(y + 1);
                return false;
            }
            const uint8_t pixel = text.Next();
            if (pixel != '0' && pixel != '1') {
                reason = "a pixel that is neither 0 nor 1 in line " + std::to_string(y + 1);
                return false;
            }
            if (pixel == '1') {
                page.bits[y * page.Stride() + x / 8] |= static_cast<uint8_t>(0x80u >> (x % 8));
            }
        }
    }
    return true;
}

bool ReadBinaryPixels(PbmText& text, PageImage& page, std::string& reason) {
    // Exactly one whitespace byte ends the header of a binary bitmap.
    if (text.AtEnd() || !std::isspace(text.Next())) {
        reason = "no separator between the header and the pixels";
        return false;
    }
    const size_t needed = page.bits.size();
    if (text.Remaining() < needed) {
        reason = "truncated: " + std::to_string(text.Remaining()) + " of " + std::to_string(needed) +
                 " bytes of pixels";
        return false;
    }
    std::memcpy(page.bits.data(), text.Here(), needed);
    return true;
}

bool ParsePbm(const std::vector<uint8_t>& bytes, PageImage& page, std::string& reason) {
    PbmText text(bytes);
    text.Next();
    const bool binary = text.Next() == '4';
    unsigned long long width = 0;
    unsigned long long height = 0;
    if (!text.ReadNumber(width) || !text.ReadNumber(height)) {
        reason = "the header has no width and height";
        return false;
    }
    reason = PageSizeProblem(width, height);
    if (!reason.empty()) {
        return false;
    }
    page = PageImage();
    page.width = static_cast<unsigned>(width);
    page.height = static_cast<unsigned>(height);
    page.bits.assign(page.Stride() * page.height, 0);
    return binary ? ReadBinaryPixels(text, page, reason) : ReadTextPixels(text, page, reason);
}

}  // namespace

bool LooksLikePbm(const std::vector<uint8_t>& bytes) {
    return bytes.size() >= 2 && bytes[0] == 'P' && (bytes[1] == '1' || bytes[1] == '4');
}

bool ReadPbm(const std::vector<uint8_t>& bytes, const std::string& path, PageImage& page, std::string& error) {
    std::string reason;
    if (!LooksLikePbm(bytes)) {
        reason = "not a PBM file";
    } else if (ParsePbm(bytes, page, reason)) {
        PadToFaxWidth(page);
        return true;
    }
    error = FileError(path, reason);
    return false;
}

std::vector<uint8_t> PbmBytes(const PageImage& page) {
    const std::string header = "P4\n" + std::to_string(page.width) + " " + std::to_string(page.height) + "\n";
    std::vector<uint8_t> bytes(header.begin(), header.end());
    bytes.insert(bytes.end(), page.bits.begin(), page.bits.end());
    return bytes;
}

bool WritePbm(const std::string& path, const PageImage& page, std::string& error) {
    return WriteFileBytes(path, PbmBytes(page), error);
}

}  // namespace Fax
