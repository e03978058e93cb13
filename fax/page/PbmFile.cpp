#include "fax/page/PbmFile.h"

#include <cctype>
#include <cstring>

#include "fax/page/FileBytes.h"
#include "fax/page/PageFiles.h"
#include "fax/page/PageConversion.h"
#include "fax/page/PageLimits.h"
#include "fax/page/NetpbmText.h"

namespace Fax {
namespace {

bool ReadTextPixels(NetpbmText& text, PageImage& page, std::string& reason) {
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

bool ReadBinaryPixels(NetpbmText& text, PageImage& page, std::string& reason) {
    // Exactly one whitespace byte ends the header of a binary bitmap.
    if (text.AtEnd() || !std::isspace(text.Next())) {
        reason = "no separator between the header and the pixels";
        return false;
    }
    const size_t needed = page.bits.size();
    if (text.Remaining() < needed) {
        reason =
            "truncated: " + std::to_string(text.Remaining()) + " of " + std::to_string(needed) + " bytes of pixels";
        return false;
    }
    std::memcpy(page.bits.data(), text.Here(), needed);
    return true;
}

bool ParsePbm(const std::vector<uint8_t>& bytes, PageImage& page, std::string& reason) {
    NetpbmText text(bytes);
    text.Next();
    const bool binary = text.Next() == '4';
    unsigned long long width = 0;
    unsigned long long height = 0;
    if (!text.ReadNumber(width) || !text.ReadNumber(height)) {
        reason = "the header has no width and height";
        return false;
    }
    // A page no wider than the fax line is taken as it is; a wider one is scaled.
    reason = width > kFaxLineWidth ? SourceSizeProblem(width, height) : PageSizeProblem(width, height);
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

bool ReadPbm(const std::vector<uint8_t>& bytes, const std::string& path, PageImage& page, std::string& error,
             const PageLoadSettings& settings, std::string* note) {
    std::string reason;
    std::string done;
    if (!LooksLikePbm(bytes)) {
        reason = "not a PBM file";
    } else if (ParsePbm(bytes, page, reason)) {
        if (page.width > kFaxLineWidth) {
            const GreyImage grey = GreyOfBilevel(page, 0, 0);
            FitToFaxPage(grey, SourceKind::Bilevel, settings.fine, page, done, reason);
        } else {
            PadToFaxWidth(page);
            page.fine = settings.fine;
        }
    }
    if (!reason.empty()) {
        error = FileError(path, reason);
        return false;
    }
    if (note != nullptr) *note = done;
    return true;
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
