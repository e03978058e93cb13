#include "fax/page/GreymapFile.h"

#include "fax/page/FileBytes.h"
#include "fax/page/NetpbmText.h"
#include "fax/page/PageLimits.h"

namespace Fax {

namespace {

constexpr unsigned kMaxSampleValue = 65535;
constexpr unsigned kOneByteSampleMax = 255;

struct Layout {
    bool binary = false;
    unsigned channels = 1;  // 1 grey, 3 RGB
    unsigned maxValue = 0;
};

// The next sample of the pixels, or false at their end or at anything else than a sample.
class SampleSource {
public:
    SampleSource(NetpbmText& text, const Layout& layout) : m_text(text), m_layout(layout) {}
    bool Next(unsigned& value) {
        if (!m_layout.binary) {
            unsigned long long parsed = 0;
            if (!m_text.ReadNumber(parsed) || parsed > m_layout.maxValue) return false;
            value = static_cast<unsigned>(parsed);
            return true;
        }
        const size_t bytes = m_layout.maxValue > kOneByteSampleMax ? 2 : 1;
        if (m_text.Remaining() < bytes) return false;
        value = m_text.Next();
        if (bytes == 2) value = value << 8 | m_text.Next();
        return value <= m_layout.maxValue;
    }

private:
    NetpbmText& m_text;
    const Layout& m_layout;
};

bool ParseHeader(NetpbmText& text, Layout& layout, unsigned long long& width, unsigned long long& height,
                 std::string& reason) {
    text.Next();
    const uint8_t kind = text.Next();
    layout.binary = kind == '5' || kind == '6';
    layout.channels = kind == '3' || kind == '6' ? 3 : 1;
    unsigned long long maxValue = 0;
    if (!text.ReadNumber(width) || !text.ReadNumber(height) || !text.ReadNumber(maxValue)) {
        reason = "the header has no width, height and maximum value";
        return false;
    }
    if (maxValue == 0 || maxValue > kMaxSampleValue) {
        reason =
            "the maximum value " + std::to_string(maxValue) + " is not from 1 to " + std::to_string(kMaxSampleValue);
        return false;
    }
    layout.maxValue = static_cast<unsigned>(maxValue);
    reason = SourceSizeProblem(width, height);
    if (!reason.empty()) return false;
    // Exactly one whitespace byte ends the header of a binary file.
    if (layout.binary && (text.AtEnd() || !std::isspace(text.Next()))) {
        reason = "no separator between the header and the pixels";
        return false;
    }
    return true;
}

bool ParseGreymap(const std::vector<uint8_t>& bytes, GreyImage& grey, SourceKind& kind, std::string& reason) {
    NetpbmText text(bytes);
    Layout layout;
    unsigned long long width = 0, height = 0;
    if (!ParseHeader(text, layout, width, height, reason)) return false;
    kind = layout.channels == 1 ? SourceKind::Grey : SourceKind::Colour;
    grey.width = static_cast<unsigned>(width);
    grey.height = static_cast<unsigned>(height);
    grey.levels.resize(static_cast<size_t>(width * height));
    SampleSource samples(text, layout);
    for (unsigned y = 0; y < grey.height; ++y) {
        uint8_t* row = grey.Row(y);
        for (unsigned x = 0; x < grey.width; ++x) {
            unsigned value[3] = {};
            for (unsigned c = 0; c < layout.channels; ++c) {
                if (!samples.Next(value[c])) {
                    reason = "truncated or broken: the pixels stop in line " + std::to_string(y + 1);
                    return false;
                }
            }
            row[x] = layout.channels == 1 ? GreyLevel(value[0], layout.maxValue)
                                          : LumaLevel(value[0], value[1], value[2], layout.maxValue);
        }
    }
    return true;
}

}  // namespace

bool LooksLikeGreymap(const std::vector<uint8_t>& bytes) {
    return bytes.size() >= 2 && bytes[0] == 'P' &&
           (bytes[1] == '2' || bytes[1] == '3' || bytes[1] == '5' || bytes[1] == '6');
}

bool ReadGreymap(const std::vector<uint8_t>& bytes, const std::string& path, const PageLoadSettings& settings,
                 PageImage& page, std::string& note, std::string& error) {
    std::string reason;
    GreyImage grey;
    SourceKind kind = SourceKind::Grey;
    if (!LooksLikeGreymap(bytes)) {
        reason = "not a PGM or PPM file";
    } else if (ParseGreymap(bytes, grey, kind, reason)) {
        FitToFaxPage(grey, kind, settings.fine, page, note, reason);
    }
    if (!reason.empty()) {
        error = FileError(path, reason);
        return false;
    }
    return true;
}

}  // namespace Fax
