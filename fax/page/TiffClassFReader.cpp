// Reading TIFF Class F files, every offset and count checked against the file's size.
#include <algorithm>
#include <iterator>
#include <map>

#include "fax/page/FileBytes.h"
#include "fax/page/MhCoder.h"
#include "fax/page/PageLimits.h"
#include "fax/page/TiffClassF.h"

namespace Fax {
namespace {

constexpr size_t kHeaderSize = 8;
constexpr size_t kEntrySize = 12;
// More pages than any fax carries; also ends a directory chain that loops.
constexpr unsigned kMaxDirectories = 1000;
// A strip per line at most; more is a hostile count.
constexpr uint32_t kMaxStrips = kMaxPageLines;
// Below this many lines per inch a page is standard resolution, above it fine.
constexpr double kFineThresholdLinesPerInch = (kFineLinesPerInch + kStandardLinesPerInch) / 2.0;
constexpr double kCentimetresPerInch = 2.54;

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

void CheckCoding(const Directory& directory) {
    RequireValue(directory, TiffTag::Compression, 1, kCompressionCcittGroup3, "not fax-coded (compression is not CCITT group 3)");
    RequireValue(directory, TiffTag::BitsPerSample, 1, 1, "not a bitmap (more than one bit per sample)");
    RequireValue(directory, TiffTag::SamplesPerPixel, 1, 1, "not a bitmap (more than one sample per pixel)");
    const uint32_t options = directory.Number(TiffTag::T4Options, 0);
    if (options & kT4TwoDimensional) {
        throw FileFault{"two-dimensional coding (MR), only one-dimensional MH is read"};
    }
    if (options & kT4Uncompressed) {
        throw FileFault{"uncompressed mode inside the coding is not read"};
    }
    const uint32_t fillOrder = directory.Number(TiffTag::FillOrder, kFillOrderMsbFirst);
    if (fillOrder != kFillOrderMsbFirst && fillOrder != kFillOrderLsbFirst) {
        throw FileFault{"unknown fill order " + std::to_string(fillOrder)};
    }
}

bool IsFine(const Directory& directory) {
    double linesPerInch = directory.Ratio(TiffTag::YResolution, kFineLinesPerInch);
    if (directory.Number(TiffTag::ResolutionUnit, kResolutionUnitInch) == kResolutionUnitCentimetre) {
        linesPerInch *= kCentimetresPerInch;
    }
    return linesPerInch > kFineThresholdLinesPerInch;
}

uint8_t ReverseBits(uint8_t byte) {
    byte = static_cast<uint8_t>((byte & 0xF0) >> 4 | (byte & 0x0F) << 4);
    byte = static_cast<uint8_t>((byte & 0xCC) >> 2 | (byte & 0x33) << 2);
    return static_cast<uint8_t>((byte & 0xAA) >> 1 | (byte & 0x55) << 1);
}

// The strips one after the other, in the line's bit order.
std::vector<uint8_t> CodedData(const TiffBytes& file, const Directory& directory) {
    const uint32_t strips = directory.Count(TiffTag::StripOffsets);
    if (strips == 0 || strips > kMaxStrips || strips != directory.Count(TiffTag::StripByteCounts)) {
        throw FileFault{"the strips of the image are not described"};
    }
    std::vector<uint8_t> data;
    for (uint32_t i = 0; i < strips; ++i) {
        const size_t offset = directory.Number(TiffTag::StripOffsets, 0, i);
        const size_t length = directory.Number(TiffTag::StripByteCounts, 0, i);
        file.Require(offset, length, "the image data");
        if (length > kMaxPageFileBytes - data.size()) {
            throw FileFault{"the image data is larger than the file"};
        }
        data.insert(data.end(), file.At(offset), file.At(offset) + length);
    }
    if (directory.Number(TiffTag::FillOrder, kFillOrderMsbFirst) == kFillOrderMsbFirst) {
        for (uint8_t& byte : data) {
            byte = ReverseBits(byte);
        }
    }
    return data;
}

PageImage ReadPage(const TiffBytes& file, const Directory& directory) {
    CheckCoding(directory);
    if (!directory.Has(TiffTag::ImageWidth) || !directory.Has(TiffTag::ImageLength)) {
        throw FileFault{"the image has no width or length"};
    }
    const uint32_t width = directory.Number(TiffTag::ImageWidth, 0);
    const uint32_t length = directory.Number(TiffTag::ImageLength, 0);
    const std::string sizeProblem = PageSizeProblem(width, length);
    if (!sizeProblem.empty()) {
        throw FileFault{sizeProblem};
    }
    const std::vector<uint8_t> data = CodedData(file, directory);
    PageImage page;
    MhDecodeStats stats;
    if (!DecodePageMh(data.data(), data.size(), width, IsFine(directory), page, stats)) {
        throw FileFault{"the image data holds no MH-coded line"};
    }
    if (stats.badLines > 0) {
        throw FileFault{"broken image data: " + std::to_string(stats.badLines) + " lines do not decode"};
    }
    if (page.height < length) {
        throw FileFault{"truncated: the image data holds " + std::to_string(page.height) + " of " +
                        std::to_string(length) + " lines"};
    }
    page.height = length;
    page.bits.resize(page.Stride() * length);
    if (directory.Number(TiffTag::Photometric, kPhotometricWhiteIsZero) == kPhotometricBlackIsZero) {
        for (uint8_t& byte : page.bits) {
            byte = static_cast<uint8_t>(~byte);
        }
    }
    PadToFaxWidth(page);
    return page;
}

std::vector<PageImage> ReadPages(const TiffBytes& file) {
    std::vector<PageImage> pages;
    size_t offset = file.U32(4);
    while (offset != 0) {
        if (pages.size() == kMaxDirectories) {
            throw FileFault{"more than " + std::to_string(kMaxDirectories) + " image directories"};
        }
        const Directory directory(file, offset);
        try {
            pages.push_back(ReadPage(file, directory));
        } catch (const FileFault& fault) {
            throw FileFault{"page " + std::to_string(pages.size() + 1) + ": " + fault.reason};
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
