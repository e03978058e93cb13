// TIFF fax pages: bilevel images 1728 pixels wide at a fax resolution, uncompressed, PackBits
// or CCITT-coded (modified Huffman RLE, T.4 MH and MR, T.6 MMR), one page per image directory.
// The writer makes TIFF Class F.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fax/page/PageCoder.h"
#include "fax/page/PageConversion.h"
#include "fax/page/PageImage.h"
#include "fax/page/PageLimits.h"

namespace Fax {

// Whether the bytes start like a TIFF file (either byte order).
bool LooksLikeTiff(const std::vector<uint8_t>& bytes);

// Every page of the file; path names the file in messages. A file beyond the limits of
// PageLimits.h, or whose directory chain loops, is refused.
bool ReadTiffClassF(const std::vector<uint8_t>& bytes, const std::string& path, std::vector<PageImage>& pages,
                    std::string& error, const PageLoadSettings& settings = PageLoadSettings(),
                    ConversionNotes* notes = nullptr);

// The file for the pages, coded in MH (TIFF Class F), MR or MMR: little-endian, FillOrder 2
// (the line's bit order), 204 dpi across, one strip per page.
std::vector<uint8_t> TiffClassFBytes(const std::vector<PageImage>& pages, PageCoding coding = PageCoding::Mh);

// One page as it goes at fileOffset of a file being written page by page: its rationals, strip
// and directory (whose next-directory link, 0, sits at nextLink); at offset 0 the file's header
// comes first, naming the directory. PageNumber gives no total (0: not known).
struct TiffPagePiece {
    std::vector<uint8_t> bytes;
    size_t directory;
    size_t nextLink;
};
TiffPagePiece TiffPageBytes(const PageImage& page, size_t fileOffset, uint32_t pageIndex,
                            PageCoding coding = PageCoding::Mh);
constexpr size_t kTiffFirstDirectoryLink = 4;  // in the header: where the first directory's offset sits

// Resolutions a fax page has, in lines (or pixels) per inch.
constexpr unsigned kFineLinesPerInch = 196;
constexpr unsigned kStandardLinesPerInch = 98;
constexpr unsigned kPixelsPerInch = 204;

// The TIFF tags and values the reader and writer share.
namespace TiffTag {
constexpr uint16_t NewSubfileType = 254, ImageWidth = 256, ImageLength = 257, BitsPerSample = 258, Compression = 259,
                   Photometric = 262, FillOrder = 266, StripOffsets = 273, Orientation = 274, SamplesPerPixel = 277,
                   RowsPerStrip = 278, StripByteCounts = 279, XResolution = 282, YResolution = 283,
                   ResolutionUnit = 296, PageNumber = 297, T4Options = 292, T6Options = 293, PlanarConfiguration = 284,
                   Predictor = 317, ColorMap = 320;
}
namespace TiffType {
constexpr uint16_t Short = 3, Long = 4, Rational = 5;
}
constexpr uint16_t kCompressionNone = 1, kCompressionCcittRle = 2, kCompressionCcittGroup3 = 3,
                   kCompressionCcittGroup4 = 4, kCompressionLzw = 5, kCompressionDeflate = 8,
                   kCompressionOldDeflate = 32946, kCompressionPackBits = 32773;
constexpr uint16_t kPhotometricWhiteIsZero = 0, kPhotometricBlackIsZero = 1, kPhotometricRgb = 2,
                   kPhotometricPalette = 3;
constexpr uint16_t kPlanarContiguous = 1;
constexpr uint16_t kPredictorNone = 1, kPredictorHorizontal = 2;
constexpr uint16_t kFillOrderMsbFirst = 1, kFillOrderLsbFirst = 2;
constexpr uint16_t kResolutionUnitInch = 2, kResolutionUnitCentimetre = 3;
constexpr uint32_t kT4TwoDimensional = 1, kT4Uncompressed = 2, kT4FillBits = 4;
constexpr uint32_t kT6Uncompressed = 2;
constexpr uint32_t kSubfilePage = 2;

}  // namespace Fax
