// Writing TIFF fax files: one directory per page, each page's MH (TIFF Class F), MR or MMR
// data as one strip.
#include "fax/page/FileBytes.h"
#include "fax/page/PageCoder.h"
#include "fax/page/PageFiles.h"
#include "fax/page/TiffClassF.h"

namespace Fax {
namespace {

// Little-endian values appended to or patched into the file.
class TiffBuilder {
public:
    // Offsets count from base: where the bytes will stand in the file.
    explicit TiffBuilder(size_t base = 0) : m_base(base) {}
    size_t Size() const { return m_base + m_bytes.size(); }
    void Put16(uint32_t value) { PutLittle(value, 2); }
    void Put32(uint32_t value) { PutLittle(value, 4); }
    void Patch32(size_t offset, uint32_t value) {
        for (unsigned i = 0; i < 4; ++i) {
            m_bytes[offset - m_base + i] = static_cast<uint8_t>(value >> (8 * i));
        }
    }
    void Append(const std::vector<uint8_t>& bytes) { m_bytes.insert(m_bytes.end(), bytes.begin(), bytes.end()); }
    void AlignToWord() {
        if (Size() % 2 != 0) {
            m_bytes.push_back(0);
        }
    }
    std::vector<uint8_t> Take() { return std::move(m_bytes); }

private:
    void PutLittle(uint32_t value, unsigned width) {
        for (unsigned i = 0; i < width; ++i) {
            m_bytes.push_back(static_cast<uint8_t>(value >> (8 * i)));
        }
    }
    size_t m_base;
    std::vector<uint8_t> m_bytes;
};

struct Field {
    uint16_t tag;
    uint16_t type;
    uint32_t count;
    uint32_t value;  // the value itself (shorts in the low half), or the offset of a rational
};

struct DirectoryPlace {
    uint32_t start;   // where the directory begins
    size_t nextLink;  // where its offset of the next directory sits
};

// Writes one page's rationals, strip and directory (after its data, so the directory's
// values are known when it is written).
DirectoryPlace PutPage(TiffBuilder& out, const PageImage& page, PageCoding coding, uint32_t pageIndex,
                       uint32_t pageCount) {
    EncodeSettings settings;
    settings.coding = coding;
    const std::vector<uint8_t> strip = EncodePage(page, settings);
    const bool mmr = coding == PageCoding::Mmr;
    out.AlignToWord();
    const uint32_t resolutions = static_cast<uint32_t>(out.Size());
    out.Put32(kPixelsPerInch);
    out.Put32(1);
    out.Put32(page.fine ? kFineLinesPerInch : kStandardLinesPerInch);
    out.Put32(1);
    const uint32_t stripOffset = static_cast<uint32_t>(out.Size());
    out.Append(strip);
    out.AlignToWord();
    // In ascending tag order, as TIFF requires.
    const Field fields[] = {
        {TiffTag::NewSubfileType, TiffType::Long, 1, kSubfilePage},
        {TiffTag::ImageWidth, TiffType::Long, 1, page.width},
        {TiffTag::ImageLength, TiffType::Long, 1, page.height},
        {TiffTag::BitsPerSample, TiffType::Short, 1, 1},
        {TiffTag::Compression, TiffType::Short, 1, mmr ? kCompressionCcittGroup4 : kCompressionCcittGroup3},
        {TiffTag::Photometric, TiffType::Short, 1, kPhotometricWhiteIsZero},
        {TiffTag::FillOrder, TiffType::Short, 1, kFillOrderLsbFirst},
        {TiffTag::StripOffsets, TiffType::Long, 1, stripOffset},
        {TiffTag::Orientation, TiffType::Short, 1, 1},
        {TiffTag::SamplesPerPixel, TiffType::Short, 1, 1},
        {TiffTag::RowsPerStrip, TiffType::Long, 1, page.height},
        {TiffTag::StripByteCounts, TiffType::Long, 1, static_cast<uint32_t>(strip.size())},
        {TiffTag::XResolution, TiffType::Rational, 1, resolutions},
        {TiffTag::YResolution, TiffType::Rational, 1, resolutions + 8},
        {mmr ? TiffTag::T6Options : TiffTag::T4Options, TiffType::Long, 1,
         coding == PageCoding::Mr ? kT4TwoDimensional : 0},
        {TiffTag::ResolutionUnit, TiffType::Short, 1, kResolutionUnitInch},
        {TiffTag::PageNumber, TiffType::Short, 2, pageIndex | pageCount << 16},
    };
    const uint32_t start = static_cast<uint32_t>(out.Size());
    out.Put16(sizeof fields / sizeof fields[0]);
    for (const Field& field : fields) {
        out.Put16(field.tag);
        out.Put16(field.type);
        out.Put32(field.count);
        out.Put32(field.value);
    }
    const size_t nextLink = out.Size();
    out.Put32(0);
    return {start, nextLink};
}

void PutHeader(TiffBuilder& out) {
    out.Put16('I' | 'I' << 8);
    out.Put16(42);
    out.Put32(0);  // the first directory's offset, patched in
}

}  // namespace

TiffPagePiece TiffPageBytes(const PageImage& page, size_t fileOffset, uint32_t pageIndex, PageCoding coding) {
    TiffBuilder out(fileOffset);
    if (fileOffset == 0) PutHeader(out);
    const DirectoryPlace place = PutPage(out, page, coding, pageIndex, 0);
    if (fileOffset == 0) out.Patch32(kTiffFirstDirectoryLink, place.start);
    return {out.Take(), place.start, place.nextLink};
}

std::vector<uint8_t> TiffClassFBytes(const std::vector<PageImage>& pages, PageCoding coding) {
    TiffBuilder out;
    PutHeader(out);
    size_t link = kTiffFirstDirectoryLink;
    for (size_t i = 0; i < pages.size(); ++i) {
        const DirectoryPlace place =
            PutPage(out, pages[i], coding, static_cast<uint32_t>(i), static_cast<uint32_t>(pages.size()));
        out.Patch32(link, place.start);
        link = place.nextLink;
    }
    return out.Take();
}

bool WriteTiffClassF(const std::string& path, const std::vector<PageImage>& pages, std::string& error,
                     PageCoding coding) {
    if (pages.empty()) {
        error = FileError(path, "no page to write");
        return false;
    }
    return WriteFileBytes(path, TiffClassFBytes(pages, coding), error);
}

}  // namespace Fax
