// Reading TIFF fax pages, every offset and count checked against the file's size, every page
// against the fax's width and resolutions, the file's pages together against its limits.
#include <algorithm>
#include <cmath>
#include <iterator>
#include <map>

#include "fax/page/FileBytes.h"
#include "fax/page/PackBits.h"
#include "fax/page/PageCoder.h"
#include "fax/page/PageLimits.h"
#include "fax/page/TiffClassF.h"

namespace Fax {
namespace {

constexpr size_t kHeaderSize = 8;
constexpr size_t kEntrySize = 12;
// A strip per line at most; more is a hostile count.
constexpr uint32_t kMaxStrips = kMaxPageLines;
constexpr double kCentimetresPerInch = 2.54;
// How far a resolution may lie from a fax resolution and still be taken as it (a file in
// centimetres says 8.03 for 204 dpi, 3.85 for 98).
constexpr double kResolutionTolerance = 0.03;
constexpr double kFaxAcross[] = {kPixelsPerInch, 200};
constexpr double kFaxStandardDown[] = {kStandardLinesPerInch, 100};
constexpr double kFaxFineDown[] = {kFineLinesPerInch, 200};
constexpr char kAcceptedResolutions[] = "204 x 98, 204 x 196, 200 x 100 or 200 x 200 dpi";
constexpr char kAcceptedCompressions[] =
    "none (1), CCITT modified Huffman RLE (2), CCITT group 3 MH or MR (3), CCITT group 4 MMR (4) or PackBits (32773)";

struct FileFault {
    std::string reason;
};

class TiffBytes {
public:
    explicit TiffBytes(const std::vector<uint8_t>& bytes) : m_bytes(bytes), m_bigEndian(bytes[0] == 'M') {}

    uint32_t U16(size_t offset) const { return static_cast<uint32_t>(Unsigned(offset, 2)); }
    uint32_t U32(size_t offset) const { return static_cast<uint32_t>(Unsigned(offset, 4)); }
    size_t Size() const { return m_bytes.size(); }
    const uint8_t* At(size_t offset) const { return m_bytes.data() + offset; }
    void Require(size_t offset, size_t length, const char* what) const {
        if (offset > m_bytes.size() || length > m_bytes.size() - offset) {
            throw FileFault{std::string("truncated: ") + what + " lies beyond the end of the file"};
        }
    }

private:
    uint64_t Unsigned(size_t offset, unsigned width) const {
        Require(offset, width, "a value");
        uint64_t value = 0;
        for (unsigned i = 0; i < width; ++i) {
            const unsigned shift = m_bigEndian ? 8 * (width - 1 - i) : 8 * i;
            value |= static_cast<uint64_t>(m_bytes[offset + i]) << shift;
        }
        return value;
    }
    const std::vector<uint8_t>& m_bytes;
    bool m_bigEndian;
};

struct Entry {
    uint16_t type = 0;
    uint32_t count = 0;
    size_t valueOffset = 0;  // where the values are: inside the entry when they fit in four bytes
};

class Directory {
public:
    Directory(const TiffBytes& file, size_t offset) : m_file(file) {
        const uint32_t count = file.U16(offset);
        file.Require(offset + 2, count * kEntrySize + 4, "an image directory");
        for (uint32_t i = 0; i < count; ++i) {
            const size_t at = offset + 2 + i * kEntrySize;
            Entry entry;
            entry.type = static_cast<uint16_t>(file.U16(at + 2));
            entry.count = file.U32(at + 4);
            const uint64_t bytes = uint64_t{entry.count} * TypeSize(entry.type);
            entry.valueOffset = bytes <= 4 ? at + 8 : file.U32(at + 8);
            m_entries[static_cast<uint16_t>(file.U16(at))] = entry;
        }
        m_next = file.U32(offset + 2 + count * kEntrySize);
    }

    uint32_t Next() const { return m_next; }
    bool Has(uint16_t tag) const { return m_entries.count(tag) != 0; }

    // The index-th value of an integer field, or fallback when the field is absent.
    uint32_t Number(uint16_t tag, uint32_t fallback, uint32_t index = 0) const {
        const auto found = m_entries.find(tag);
        if (found == m_entries.end()) {
            return fallback;
        }
        const Entry& entry = found->second;
        if (index >= entry.count || (entry.type != TiffType::Short && entry.type != TiffType::Long)) {
            throw FileFault{"field " + std::to_string(tag) + " is not a number"};
        }
        return entry.type == TiffType::Short ? m_file.U16(entry.valueOffset + 2 * index)
                                             : m_file.U32(entry.valueOffset + 4 * index);
    }
    uint32_t Count(uint16_t tag) const {
        const auto found = m_entries.find(tag);
        return found == m_entries.end() ? 0 : found->second.count;
    }
    // A rational field as a number, or fallback when absent.
    double Ratio(uint16_t tag, double fallback) const {
        const auto found = m_entries.find(tag);
        if (found == m_entries.end()) {
            return fallback;
        }
        if (found->second.type != TiffType::Rational || found->second.count == 0) {
            throw FileFault{"field " + std::to_string(tag) + " is not a rational"};
        }
        const uint32_t denominator = m_file.U32(found->second.valueOffset + 4);
        return denominator == 0 ? fallback : double(m_file.U32(found->second.valueOffset)) / denominator;
    }

private:
    static size_t TypeSize(uint16_t type) {
        static const size_t sizes[] = {0, 1, 1, 2, 4, 8, 1, 1, 2, 4, 8, 4, 8};
        return type < sizeof sizes / sizeof sizes[0] ? sizes[type] : 0;
    }
    const TiffBytes& m_file;
    std::map<uint16_t, Entry> m_entries;
    uint32_t m_next = 0;
};

void RequireValue(const Directory& directory, uint16_t tag, uint32_t fallback, uint32_t wanted, const char* what) {
    if (directory.Number(tag, fallback) != wanted) {
        throw FileFault{what};
    }
}

// How a page's strips are stored.
struct StripCoding {
    enum class Kind { Raw, PackBits, Ccitt } kind = Kind::Raw;
    DecodeSettings ccitt;  // for Kind::Ccitt
};

StripCoding CodingOf(const Directory& directory) {
    StripCoding coding;
    const uint32_t compression = directory.Number(TiffTag::Compression, kCompressionNone);
    switch (compression) {
        case kCompressionNone: return coding;
        case kCompressionPackBits: coding.kind = StripCoding::Kind::PackBits; return coding;
        case kCompressionCcittRle: coding.ccitt.byteAlignedRows = true; break;
        case kCompressionCcittGroup3: {
            const uint32_t options = directory.Number(TiffTag::T4Options, 0);
            if (options & kT4Uncompressed) {
                throw FileFault{"uncompressed mode inside the group 3 coding is not read"};
            }
            coding.ccitt.coding = (options & kT4TwoDimensional) ? PageCoding::Mr : PageCoding::Mh;
            break;
        }
        case kCompressionCcittGroup4:
            if (directory.Number(TiffTag::T6Options, 0) & kT6Uncompressed) {
                throw FileFault{"uncompressed mode inside the group 4 coding is not read"};
            }
            coding.ccitt.coding = PageCoding::Mmr;
            break;
        default:
            throw FileFault{"compression " + std::to_string(compression) + " is not read; accepted: " +
                            kAcceptedCompressions};
    }
    coding.kind = StripCoding::Kind::Ccitt;
    return coding;
}

void CheckBitmap(const Directory& directory) {
    RequireValue(directory, TiffTag::BitsPerSample, 1, 1, "not a bitmap (more than one bit per sample)");
    RequireValue(directory, TiffTag::SamplesPerPixel, 1, 1, "not a bitmap (more than one sample per pixel)");
    const uint32_t photometric = directory.Number(TiffTag::Photometric, kPhotometricWhiteIsZero);
    if (photometric != kPhotometricWhiteIsZero && photometric != kPhotometricBlackIsZero) {
        throw FileFault{"photometric interpretation " + std::to_string(photometric) +
                        " is not a bitmap's (0: white is zero, 1: black is zero)"};
    }
    const uint32_t fillOrder = directory.Number(TiffTag::FillOrder, kFillOrderMsbFirst);
    if (fillOrder != kFillOrderMsbFirst && fillOrder != kFillOrderLsbFirst) {
        throw FileFault{"unknown fill order " + std::to_string(fillOrder)};
    }
}

bool Near(double value, const double (&wanted)[2]) {
    for (double one : wanted) {
        if (value > one * (1 - kResolutionTolerance) && value < one * (1 + kResolutionTolerance)) {
            return true;
        }
    }
    return false;
}

// Fine or standard, from the resolutions; any other resolution is refused.
bool IsFine(const Directory& directory) {
    const double perUnit =
        directory.Number(TiffTag::ResolutionUnit, kResolutionUnitInch) == kResolutionUnitCentimetre ? kCentimetresPerInch : 1;
    const double across = directory.Ratio(TiffTag::XResolution, kPixelsPerInch) * perUnit;
    const double down = directory.Ratio(TiffTag::YResolution, kFineLinesPerInch) * perUnit;
    if (Near(across, kFaxAcross) && Near(down, kFaxFineDown)) {
        return true;
    }
    if (Near(across, kFaxAcross) && Near(down, kFaxStandardDown)) {
        return false;
    }
    throw FileFault{"resolution " + std::to_string(std::lround(across)) + " x " + std::to_string(std::lround(down)) + " dpi is not a fax resolution; accepted: " +
                    kAcceptedResolutions};
}

uint8_t ReverseBits(uint8_t byte) {
    byte = static_cast<uint8_t>((byte & 0xF0) >> 4 | (byte & 0x0F) << 4);
    byte = static_cast<uint8_t>((byte & 0xCC) >> 2 | (byte & 0x33) << 2);
    return static_cast<uint8_t>((byte & 0xAA) >> 1 | (byte & 0x55) << 1);
}

class PageReader {
public:
    // The budget counts strip bytes as read (each page may name the same strips again) and
    // bitmaps as decoded.
    PageReader(const TiffBytes& file, const Directory& directory, PageFileBudget& budget)
        : m_file(file), m_directory(directory), m_budget(budget) {}

    PageImage Read() {
        CheckBitmap(m_directory);
        const StripCoding coding = CodingOf(m_directory);
        const uint32_t width = Require(TiffTag::ImageWidth);
        const uint32_t length = Require(TiffTag::ImageLength);
        if (width != kFaxLineWidth && width != 0) {
            throw FileFault{"the page is " + std::to_string(width) + " pixels wide; a fax page is " +
                            std::to_string(kFaxLineWidth) + " (A4 at 8 pixels per millimetre)"};
        }
        const std::string overLimit = m_budget.Admit(width, length);
        if (!overLimit.empty()) {
            throw FileFault{overLimit};
        }
        PageImage page;
        page.width = width;
        page.fine = IsFine(m_directory);
        page.bits.reserve(page.Stride() * length);
        ReadStrips(coding, length, page);
        if (m_directory.Number(TiffTag::Photometric, kPhotometricWhiteIsZero) == kPhotometricBlackIsZero) {
            for (uint8_t& byte : page.bits) {
                byte = static_cast<uint8_t>(~byte);
            }
        }
        return page;
    }

private:
    uint32_t Require(uint16_t tag) const {
        if (!m_directory.Has(tag)) {
            throw FileFault{"the image has no width or length"};
        }
        return m_directory.Number(tag, 0);
    }

    void ReadStrips(const StripCoding& coding, uint32_t length, PageImage& page) {
        const uint32_t strips = m_directory.Count(TiffTag::StripOffsets);
        if (strips == 0 || strips > kMaxStrips || strips != m_directory.Count(TiffTag::StripByteCounts)) {
            throw FileFault{"the strips of the image are not described"};
        }
        const uint32_t rowsPerStrip = std::max<uint32_t>(1, m_directory.Number(TiffTag::RowsPerStrip, length));
        unsigned badLines = 0;
        for (uint32_t i = 0; i < strips && page.height < length; ++i) {
            const uint32_t rows = std::min(rowsPerStrip, length - page.height);
            std::vector<uint8_t> data = StripBytes(i, coding.kind == StripCoding::Kind::Ccitt);
            if (coding.kind == StripCoding::Kind::Ccitt) {
                badLines += AppendCoded(coding.ccitt, data, rows, page);
            } else {
                AppendRows(coding.kind, data, rows, page);
            }
        }
        const std::string name = coding.kind == StripCoding::Kind::Ccitt
                                     ? std::string(" (") + CodingName(coding.ccitt.coding) + ")"
                                     : std::string();
        if (badLines > 0) {
            throw FileFault{"broken image data" + name + ": " + std::to_string(badLines) + " lines do not decode"};
        }
        if (page.height < length) {
            throw FileFault{"truncated: the image data" + name + " holds " + std::to_string(page.height) + " of " +
                            std::to_string(length) + " lines"};
        }
    }

    // One strip's bytes; CCITT data in the line's bit order.
    std::vector<uint8_t> StripBytes(uint32_t index, bool lineOrder) {
        const size_t offset = m_directory.Number(TiffTag::StripOffsets, 0, index);
        const size_t length = m_directory.Number(TiffTag::StripByteCounts, 0, index);
        m_file.Require(offset, length, "the image data");
        const std::string overLimit = m_budget.AdmitCoded(length);
        if (!overLimit.empty()) {
            throw FileFault{overLimit};
        }
        std::vector<uint8_t> data(m_file.At(offset), m_file.At(offset) + length);
        const bool msbFirst = m_directory.Number(TiffTag::FillOrder, kFillOrderMsbFirst) == kFillOrderMsbFirst;
        if (msbFirst == lineOrder) {
            for (uint8_t& byte : data) {
                byte = ReverseBits(byte);
            }
        }
        return data;
    }

    // Lines in bad strips, counted; the strip's rows are appended as far as they decode.
    static unsigned AppendCoded(DecodeSettings settings, const std::vector<uint8_t>& data, uint32_t rows,
                                PageImage& page) {
        settings.width = page.width;
        settings.fine = page.fine;
        settings.maxLines = rows;
        PageImage strip;
        DecodeStats stats;
        DecodePage(data.data(), data.size(), settings, strip, stats);
        page.bits.insert(page.bits.end(), strip.bits.begin(), strip.bits.end());
        page.height += strip.height;
        return stats.badLines;
    }

    static void AppendRows(StripCoding::Kind kind, const std::vector<uint8_t>& data, uint32_t rows, PageImage& page) {
        const size_t wanted = page.Stride() * rows;
        std::vector<uint8_t> unpacked;
        if (kind == StripCoding::Kind::PackBits && !UnpackBits(data.data(), data.size(), wanted, unpacked)) {
            throw FileFault{"broken PackBits data: it does not unpack to the strip's " + std::to_string(rows) +
                            " lines"};
        }
        const std::vector<uint8_t>& rowBytes = kind == StripCoding::Kind::PackBits ? unpacked : data;
        const size_t whole = std::min(wanted, rowBytes.size() / page.Stride() * page.Stride());
        page.bits.insert(page.bits.end(), rowBytes.data(), rowBytes.data() + whole);
        page.height += static_cast<unsigned>(whole / page.Stride());
    }

    const TiffBytes& m_file;
    const Directory& m_directory;
    PageFileBudget& m_budget;
};

std::vector<PageImage> ReadPages(const TiffBytes& file) {
    std::vector<PageImage> pages;
    std::map<size_t, size_t> pageAt;  // the page of each directory read, by its offset
    PageFileBudget budget;
    size_t offset = file.U32(4);
    while (offset != 0) {
        const std::string page = "page " + std::to_string(pages.size() + 1);
        const auto earlier = pageAt.find(offset);
        if (earlier != pageAt.end()) {
            throw FileFault{"the directory chain loops: the directory of page " + std::to_string(pages.size()) +
                            " names page " + std::to_string(earlier->second) + "'s (at offset " +
                            std::to_string(offset) + ") as the next"};
        }
        pageAt[offset] = pages.size() + 1;
        const Directory directory(file, offset);
        try {
            pages.push_back(PageReader(file, directory, budget).Read());
        } catch (const FileFault& fault) {
            throw FileFault{page + ": " + fault.reason};
        }
        offset = directory.Next();
    }
    if (pages.empty()) {
        throw FileFault{"the file holds no image"};
    }
    return pages;
}

}  // namespace

bool LooksLikeTiff(const std::vector<uint8_t>& bytes) {
    static const uint8_t little[] = {'I', 'I', 42, 0};
    static const uint8_t big[] = {'M', 'M', 0, 42};
    return bytes.size() >= 4 && (std::equal(little, little + 4, bytes.begin()) || std::equal(big, big + 4, bytes.begin()));
}

bool ReadTiffClassF(const std::vector<uint8_t>& bytes, const std::string& path, std::vector<PageImage>& pages,
                    std::string& error) {
    try {
        if (!LooksLikeTiff(bytes)) {
            throw FileFault{"not a TIFF file"};
        }
        if (bytes.size() < kHeaderSize) {
            throw FileFault{"truncated: the TIFF header ends early"};
        }
        std::vector<PageImage> read = ReadPages(TiffBytes(bytes));
        pages.insert(pages.end(), std::make_move_iterator(read.begin()), std::make_move_iterator(read.end()));
        return true;
    } catch (const FileFault& fault) {
        error = FileError(path, fault.reason);
        return false;
    }
}

}  // namespace Fax
