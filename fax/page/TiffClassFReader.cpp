// Reading TIFF pages, every offset and count checked against the file's size, the file's pages
// together against its limits. Bitmaps 1728 pixels wide at a fax resolution are taken as they
// are; any other page (another width or resolution, grey, colour) is brought to the fax grid.
#include <algorithm>
#include <cmath>
#include <iterator>
#include <map>

#include "fax/page/FileBytes.h"
#include "fax/page/PackBits.h"
#include "fax/page/PageCoder.h"
#include "fax/page/PageConversion.h"
#include "fax/page/PageLimits.h"
#include "fax/page/TiffClassF.h"
#include "fax/page/TiffDeflate.h"
#include "fax/page/TiffDirectory.h"
#include "fax/page/TiffLzw.h"
#include "fax/page/TiffSamples.h"

namespace Fax {
namespace {

constexpr size_t kHeaderSize = 8;
// A strip per line at most; more is a hostile count.
constexpr uint32_t kMaxStrips = kMaxPageLines;
constexpr double kCentimetresPerInch = 2.54;
// How far a resolution may lie from a fax resolution and still be taken as it (a file in
// centimetres says 8.03 for 204 dpi, 3.85 for 98).
constexpr double kResolutionTolerance = 0.03;
constexpr double kFaxAcross[] = {kPixelsPerInch, 200};
constexpr double kFaxStandardDown[] = {kStandardLinesPerInch, 100};
constexpr double kFaxFineDown[] = {kFineLinesPerInch, 200};
constexpr char kAcceptedCompressions[] =
    "none (1), CCITT modified Huffman RLE (2), CCITT group 3 MH or MR (3), CCITT group 4 MMR (4), LZW (5), "
    "Deflate (8, 32946) or PackBits (32773)";

// How a page's strips are stored.
struct StripCoding {
    enum class Kind { Raw, PackBits, Lzw, Deflate, Ccitt } kind = Kind::Raw;
    DecodeSettings ccitt;  // for Kind::Ccitt
};

const char* KindName(StripCoding::Kind kind) {
    switch (kind) {
        case StripCoding::Kind::PackBits: return "PackBits";
        case StripCoding::Kind::Lzw: return "LZW";
        case StripCoding::Kind::Deflate: return "Deflate";
        case StripCoding::Kind::Raw:
        case StripCoding::Kind::Ccitt: break;
    }
    return "uncompressed";
}

StripCoding CodingOf(const TiffDirectory& directory, const TiffSamples& samples) {
    StripCoding coding;
    const uint32_t compression = directory.Number(TiffTag::Compression, kCompressionNone);
    switch (compression) {
        case kCompressionNone: return coding;
        case kCompressionPackBits: coding.kind = StripCoding::Kind::PackBits; return coding;
        case kCompressionLzw: coding.kind = StripCoding::Kind::Lzw; return coding;
        case kCompressionDeflate:
        case kCompressionOldDeflate: coding.kind = StripCoding::Kind::Deflate; return coding;
        case kCompressionCcittRle: coding.ccitt.byteAlignedRows = true; break;
        case kCompressionCcittGroup3: {
            const uint32_t options = directory.Number(TiffTag::T4Options, 0);
            if (options & kT4Uncompressed) {
                throw TiffFault{"uncompressed mode inside the group 3 coding is not read"};
            }
            coding.ccitt.coding = (options & kT4TwoDimensional) ? PageCoding::Mr : PageCoding::Mh;
            break;
        }
        case kCompressionCcittGroup4:
            if (directory.Number(TiffTag::T6Options, 0) & kT6Uncompressed) {
                throw TiffFault{"uncompressed mode inside the group 4 coding is not read"};
            }
            coding.ccitt.coding = PageCoding::Mmr;
            break;
        default:
            throw TiffFault{"compression " + std::to_string(compression) +
                            " is not read; accepted: " + kAcceptedCompressions};
    }
    if (!samples.Bilevel()) {
        throw TiffFault{"CCITT coding of a page that is not a bitmap"};
    }
    coding.kind = StripCoding::Kind::Ccitt;
    return coding;
}

void CheckFillOrder(const TiffDirectory& directory) {
    const uint32_t fillOrder = directory.Number(TiffTag::FillOrder, kFillOrderMsbFirst);
    if (fillOrder != kFillOrderMsbFirst && fillOrder != kFillOrderLsbFirst) {
        throw TiffFault{"unknown fill order " + std::to_string(fillOrder)};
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

// The page's resolution in dots per inch; 0 where the file does not say.
struct Resolution {
    double across = 0;
    double down = 0;
};

Resolution ResolutionOf(const TiffDirectory& directory) {
    const double perUnit = directory.Number(TiffTag::ResolutionUnit, kResolutionUnitInch) == kResolutionUnitCentimetre
                               ? kCentimetresPerInch
                               : 1;
    return {directory.Ratio(TiffTag::XResolution, 0) * perUnit, directory.Ratio(TiffTag::YResolution, 0) * perUnit};
}

// Whether a bitmap of this width and resolution is a fax page as it stands, and whether fine.
// A 1728-pixel bitmap without a resolution is taken as fine.
bool OnFaxGrid(uint32_t width, const Resolution& resolution, bool& fine) {
    if (width != kFaxLineWidth) return false;
    const double across = resolution.across > 0 ? resolution.across : kPixelsPerInch;
    const double down = resolution.down > 0 ? resolution.down : kFineLinesPerInch;
    if (!Near(across, kFaxAcross)) return false;
    fine = Near(down, kFaxFineDown);
    return fine || Near(down, kFaxStandardDown);
}

uint8_t ReverseBits(uint8_t byte) {
    byte = static_cast<uint8_t>((byte & 0xF0) >> 4 | (byte & 0x0F) << 4);
    byte = static_cast<uint8_t>((byte & 0xCC) >> 2 | (byte & 0x33) << 2);
    return static_cast<uint8_t>((byte & 0xAA) >> 1 | (byte & 0x55) << 1);
}

class PageReader {
public:
    // The budget counts strip bytes as read (each page may name the same strips again) and
    // the pages as they come out.
    PageReader(const TiffBytes& file, const TiffDirectory& directory, PageFileBudget& budget,
               const PageLoadSettings& settings)
        : m_file(file), m_directory(directory), m_budget(budget), m_settings(settings) {}

    // The page, and in note what was done to bring it to the fax grid (empty: nothing).
    PageImage Read(std::string& note) {
        const TiffSamples samples = SamplesOf(m_directory);
        CheckFillOrder(m_directory);
        const StripCoding coding = CodingOf(m_directory, samples);
        const uint32_t width = Require(TiffTag::ImageWidth);
        const uint32_t length = Require(TiffTag::ImageLength);
        const Resolution resolution = ResolutionOf(m_directory);
        bool fine = true;
        PageImage page;
        if (samples.Bilevel() && OnFaxGrid(width, resolution, fine)) {
            Admit(width, length);
            page = ReadBitmap(samples, coding, width, length);
            page.fine = fine;
            return page;
        }
        const std::string sourceProblem = SourceSizeProblem(width, length);
        if (!sourceProblem.empty()) throw TiffFault{sourceProblem};
        const GreyImage grey = samples.Bilevel() ? GreyOfBilevel(ReadBitmap(samples, coding, width, length),
                                                                 resolution.across, resolution.down)
                                                 : ReadGrey(samples, coding, width, length, resolution);
        std::string problem;
        if (!FitToFaxPage(grey, samples.kind, m_settings.fine, page, note, problem)) throw TiffFault{problem};
        Admit(page.width, page.height);
        return page;
    }

private:
    uint32_t Require(uint16_t tag) const {
        if (!m_directory.Has(tag)) {
            throw TiffFault{"the image has no width or length"};
        }
        return m_directory.Number(tag, 0);
    }

    void Admit(uint32_t width, uint32_t length) {
        const std::string overLimit = m_budget.Admit(width, length);
        if (!overLimit.empty()) throw TiffFault{overLimit};
    }

    uint32_t Strips() const {
        const uint32_t strips = m_directory.Count(TiffTag::StripOffsets);
        if (strips == 0 || strips > kMaxStrips || strips != m_directory.Count(TiffTag::StripByteCounts)) {
            throw TiffFault{"the strips of the image are not described"};
        }
        return strips;
    }

    uint32_t RowsPerStrip(uint32_t length) const {
        return std::max<uint32_t>(1, m_directory.Number(TiffTag::RowsPerStrip, length));
    }

    // A bitmap of the page's own width, white is zero.
    PageImage ReadBitmap(const TiffSamples& samples, const StripCoding& coding, uint32_t width, uint32_t length) {
        PageImage page;
        page.width = width;
        page.bits.reserve(page.Stride() * length);
        const uint32_t strips = Strips();
        const uint32_t rowsPerStrip = RowsPerStrip(length);
        unsigned badLines = 0;
        for (uint32_t i = 0; i < strips && page.height < length; ++i) {
            const uint32_t rows = std::min(rowsPerStrip, length - page.height);
            std::vector<uint8_t> data = StripBytes(i, coding.kind == StripCoding::Kind::Ccitt);
            if (coding.kind == StripCoding::Kind::Ccitt) {
                badLines += AppendCoded(coding.ccitt, data, rows, page);
            } else {
                const std::vector<uint8_t> unpacked = Unpack(coding.kind, data, page.Stride() * rows, rows);
                const size_t whole = unpacked.size() / page.Stride() * page.Stride();
                page.bits.insert(page.bits.end(), unpacked.begin(),
                                 unpacked.begin() + static_cast<std::ptrdiff_t>(whole));
                page.height += static_cast<unsigned>(whole / page.Stride());
            }
        }
        const std::string name = coding.kind == StripCoding::Kind::Ccitt
                                     ? std::string(" (") + CodingName(coding.ccitt.coding) + ")"
                                     : std::string();
        if (badLines > 0) {
            throw TiffFault{"broken image data" + name + ": " + std::to_string(badLines) + " lines do not decode"};
        }
        if (page.height < length) {
            throw TiffFault{"truncated: the image data" + name + " holds " + std::to_string(page.height) + " of " +
                            std::to_string(length) + " lines"};
        }
        if (samples.photometric == kPhotometricBlackIsZero) {
            for (uint8_t& byte : page.bits) byte = static_cast<uint8_t>(~byte);
        }
        return page;
    }

    // Grey, colour or palette samples as grey levels, strip by strip.
    GreyImage ReadGrey(const TiffSamples& samples, const StripCoding& coding, uint32_t width, uint32_t length,
                       const Resolution& resolution) {
        GreyImage grey;
        grey.width = width;
        grey.height = length;
        grey.xDpi = resolution.across;
        grey.yDpi = resolution.down > 0 ? resolution.down : resolution.across;
        grey.levels.resize(static_cast<size_t>(width) * length);
        const size_t rowBytes = samples.RowBytes(width);
        const uint32_t strips = Strips();
        const uint32_t rowsPerStrip = RowsPerStrip(length);
        uint32_t row = 0;
        for (uint32_t i = 0; i < strips && row < length; ++i) {
            const uint32_t rows = std::min(rowsPerStrip, length - row);
            std::vector<uint8_t> data = Unpack(coding.kind, StripBytes(i, false), rowBytes * rows, rows);
            for (size_t at = 0; at + rowBytes <= data.size(); at += rowBytes, ++row) {
                RowToGrey(samples, data.data() + at, width, grey.Row(row));
            }
        }
        if (row < length) {
            throw TiffFault{"truncated: the image data holds " + std::to_string(row) + " of " + std::to_string(length) +
                            " lines"};
        }
        return grey;
    }

    // One strip's bytes; CCITT data in the line's bit order.
    std::vector<uint8_t> StripBytes(uint32_t index, bool lineOrder) {
        const size_t offset = m_directory.Number(TiffTag::StripOffsets, 0, index);
        const size_t length = m_directory.Number(TiffTag::StripByteCounts, 0, index);
        m_file.Require(offset, length, "the image data");
        const std::string overLimit = m_budget.AdmitCoded(length);
        if (!overLimit.empty()) {
            throw TiffFault{overLimit};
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

    // A strip's rows as stored: at most `wanted` bytes; fewer only when the data is uncompressed
    // and short (the page is then truncated); compressed data that does not give the strip's
    // rows is broken.
    static std::vector<uint8_t> Unpack(StripCoding::Kind kind, std::vector<uint8_t> data, size_t wanted,
                                       uint32_t rows) {
        std::vector<uint8_t> unpacked;
        bool whole = true;
        switch (kind) {
            case StripCoding::Kind::PackBits: whole = UnpackBits(data.data(), data.size(), wanted, unpacked); break;
            case StripCoding::Kind::Lzw: whole = DecodeLzw(data.data(), data.size(), wanted, unpacked); break;
            case StripCoding::Kind::Deflate: whole = InflateZlib(data.data(), data.size(), wanted, unpacked); break;
            case StripCoding::Kind::Raw:
            case StripCoding::Kind::Ccitt: data.resize(std::min(wanted, data.size())); return data;
        }
        if (!whole) {
            throw TiffFault{std::string("broken ") + KindName(kind) + " data: it does not unpack to the strip's " +
                            std::to_string(rows) + " lines"};
        }
        return unpacked;
    }

    // Lines in bad strips, counted; the strip's rows are appended as far as they decode.
    static unsigned AppendCoded(DecodeSettings settings, const std::vector<uint8_t>& data, uint32_t rows,
                                PageImage& page) {
        settings.width = page.width;
        settings.maxLines = rows;
        PageImage strip;
        DecodeStats stats;
        DecodePage(data.data(), data.size(), settings, strip, stats);
        page.bits.insert(page.bits.end(), strip.bits.begin(), strip.bits.end());
        page.height += strip.height;
        return stats.badLines;
    }

    const TiffBytes& m_file;
    const TiffDirectory& m_directory;
    PageFileBudget& m_budget;
    const PageLoadSettings& m_settings;
};

std::vector<PageImage> ReadPages(const TiffBytes& file, const PageLoadSettings& settings, ConversionNotes* notes) {
    std::vector<PageImage> pages;
    ConversionNotes pageNotes;
    std::map<size_t, size_t> pageAt;  // the page of each directory read, by its offset
    PageFileBudget budget;
    size_t offset = file.U32(4);
    while (offset != 0) {
        const std::string page = "page " + std::to_string(pages.size() + 1);
        const auto earlier = pageAt.find(offset);
        if (earlier != pageAt.end()) {
            throw TiffFault{"the directory chain loops: the directory of page " + std::to_string(pages.size()) +
                            " names page " + std::to_string(earlier->second) + "'s (at offset " +
                            std::to_string(offset) + ") as the next"};
        }
        pageAt[offset] = pages.size() + 1;
        const TiffDirectory directory(file, offset);
        try {
            std::string note;
            pages.push_back(PageReader(file, directory, budget, settings).Read(note));
            pageNotes.push_back(note);
        } catch (const TiffFault& fault) {
            throw TiffFault{page + ": " + fault.reason};
        }
        offset = directory.Next();
    }
    if (pages.empty()) {
        throw TiffFault{"the file holds no image"};
    }
    if (notes != nullptr) notes->insert(notes->end(), pageNotes.begin(), pageNotes.end());
    return pages;
}

}  // namespace

bool LooksLikeTiff(const std::vector<uint8_t>& bytes) {
    static const uint8_t little[] = {'I', 'I', 42, 0};
    static const uint8_t big[] = {'M', 'M', 0, 42};
    return bytes.size() >= 4 &&
           (std::equal(little, little + 4, bytes.begin()) || std::equal(big, big + 4, bytes.begin()));
}

bool ReadTiffClassF(const std::vector<uint8_t>& bytes, const std::string& path, std::vector<PageImage>& pages,
                    std::string& error, const PageLoadSettings& settings, ConversionNotes* notes) {
    try {
        if (!LooksLikeTiff(bytes)) {
            throw TiffFault{"not a TIFF file"};
        }
        if (bytes.size() < kHeaderSize) {
            throw TiffFault{"truncated: the TIFF header ends early"};
        }
        std::vector<PageImage> read = ReadPages(TiffBytes(bytes), settings, notes);
        pages.insert(pages.end(), std::make_move_iterator(read.begin()), std::make_move_iterator(read.end()));
        return true;
    } catch (const TiffFault& fault) {
        error = FileError(path, fault.reason);
        return false;
    }
}

}  // namespace Fax
