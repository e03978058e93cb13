// TIFF Class F: fax pages in TIFF, coded with one-dimensional MH, one page per image directory.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "fax/page/PageImage.h"

namespace Fax {

// Whether the bytes start like a TIFF file (either byte order).
bool LooksLikeTiff(const std::vector<uint8_t>& bytes);

// Every page of the file, padded to the fax width; path names the file in messages.
bool ReadTiffClassF(const std::vector<uint8_t>& bytes, const std::string& path, std::vector<PageImage>& pages,
                    std::string& error);

// The file for the pages: little-endian, FillOrder 2 (the line's bit order), 204 dpi across.
std::vector<uint8_t> TiffClassFBytes(const std::vector<PageImage>& pages);

// Resolutions a fax page has, in lines (or pixels) per inch.
constexpr unsigned kFineLinesPerInch = 196;
constexpr unsigned kStandardLinesPerInch = 98;
constexpr unsigned kPixelsPerInch = 204;

// The TIFF tags and values the reader and writer share.
namespace TiffTag {
constexpr uint16_t NewSubfileType = 254, ImageWidth = 256, ImageLength = 257, BitsPerSample = 258,
                   Compression = 259, Photometric = 262, FillOrder = 266, StripOffsets = 273,
                   Orientation = 274, SamplesPerPixel = 277, RowsPerStrip = 278, StripByteCounts = 279,
                   XResolution = 282, YResolution = 283, ResolutionUnit = 296, PageNumber = 297,
                   T4Options = 292;
}
namespace TiffType {
constexpr uint16_t Short = 3, Long = 4, Rational = 5;
}
constexpr uint16_t kCompressionCcittGroup3 = 3;
constexpr uint16_t kPhotometricWhiteIsZero = 0, kPhotometricBlackIsZero = 1;
constexpr uint16_t kFillOrderMsbFirst = 1, kFillOrderLsbFirst = 2;
constexpr uint16_t kResolutionUnitInch = 2, kResolutionUnitCentimetre = 3;
constexpr uint32_t kT4TwoDimensional = 1, kT4Uncompressed = 2;
constexpr uint32_t kSubfilePage = 2;

}  // namespace Fax
