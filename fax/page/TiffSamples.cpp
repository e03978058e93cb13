#include "fax/page/TiffSamples.h"

#include <initializer_list>
#include <string>

#include "fax/page/TiffClassF.h"

namespace Fax {

namespace {

constexpr char kAcceptedLayouts[] =
    "bitmaps (1 bit), grey (2, 4 or 8 bits), palette colour (1, 2, 4 or 8 bits) and RGB (8 bits a sample)";
constexpr unsigned kRgbSamples = 3;
constexpr unsigned kSampleMax = 255;
constexpr unsigned kColorMapMax = 65535;

[[noreturn]] void NotRead(const std::string& what) {
    throw TiffFault{what + " is not read; accepted: " + kAcceptedLayouts};
}

bool OneOf(unsigned value, std::initializer_list<unsigned> allowed) {
    for (unsigned one : allowed)
        if (value == one) return true;
    return false;
}

// The palette's colours as grey levels: red, green and blue are three runs of 2^bits values.
std::vector<uint8_t> PaletteLevels(const TiffDirectory& directory, unsigned bits) {
    const uint32_t colours = 1u << bits;
    if (directory.Count(TiffTag::ColorMap) != kRgbSamples * colours) {
        throw TiffFault{"a palette page without a colour map of " + std::to_string(kRgbSamples * colours) + " values"};
    }
    std::vector<uint8_t> levels(colours);
    for (uint32_t i = 0; i < colours; ++i) {
        levels[i] =
            LumaLevel(directory.Number(TiffTag::ColorMap, 0, i), directory.Number(TiffTag::ColorMap, 0, colours + i),
                      directory.Number(TiffTag::ColorMap, 0, 2 * colours + i), kColorMapMax);
    }
    return levels;
}

// The index-th sample of `bits` bits (at most 8), most significant bits first.
unsigned SampleAt(const uint8_t* row, size_t index, unsigned bits) {
    if (bits == 8) return row[index];
    const size_t bit = index * bits;
    const unsigned shift = 8 - bits - static_cast<unsigned>(bit % 8);
    return (row[bit / 8] >> shift) & ((1u << bits) - 1);
}

}  // namespace

TiffSamples SamplesOf(const TiffDirectory& directory) {
    TiffSamples samples;
    samples.bitsPerSample = directory.Number(TiffTag::BitsPerSample, 1);
    samples.samplesPerPixel = directory.Number(TiffTag::SamplesPerPixel, 1);
    samples.photometric = directory.Number(TiffTag::Photometric, kPhotometricWhiteIsZero);
    const unsigned bits = samples.bitsPerSample;
    for (uint32_t i = 1; i < directory.Count(TiffTag::BitsPerSample) && i < samples.samplesPerPixel; ++i) {
        if (directory.Number(TiffTag::BitsPerSample, 1, i) != bits) NotRead("samples of different sizes");
    }
    if (samples.samplesPerPixel == 0 || samples.samplesPerPixel > 8) {
        NotRead(std::to_string(samples.samplesPerPixel) + " samples per pixel");
    }
    if (samples.samplesPerPixel > 1 &&
        directory.Number(TiffTag::PlanarConfiguration, kPlanarContiguous) != kPlanarContiguous) {
        NotRead("a page stored in separate planes");
    }
    switch (samples.photometric) {
        case kPhotometricWhiteIsZero:
        case kPhotometricBlackIsZero:
            if (!OneOf(bits, {1, 2, 4, 8})) NotRead("grey of " + std::to_string(bits) + " bits");
            samples.kind = bits == 1 && samples.samplesPerPixel == 1 ? SourceKind::Bilevel : SourceKind::Grey;
            break;
        case kPhotometricRgb:
            if (bits != 8 || samples.samplesPerPixel < kRgbSamples) {
                NotRead("RGB of " + std::to_string(samples.samplesPerPixel) + " samples of " + std::to_string(bits) +
                        " bits");
            }
            samples.kind = SourceKind::Colour;
            break;
        case kPhotometricPalette:
            if (!OneOf(bits, {1, 2, 4, 8})) NotRead("a palette of " + std::to_string(bits) + " bits");
            samples.paletteLevels = PaletteLevels(directory, bits);
            samples.kind = SourceKind::Palette;
            break;
        default:
            throw TiffFault{"photometric interpretation " + std::to_string(samples.photometric) +
                            " is not read (0, 1: white or black is zero, 2: RGB, 3: palette)"};
    }
    const uint32_t predictor = directory.Number(TiffTag::Predictor, kPredictorNone);
    if (predictor != kPredictorNone && !(predictor == kPredictorHorizontal && bits == 8)) {
        throw TiffFault{"predictor " + std::to_string(predictor) +
                        " is not read (1: none, 2: horizontal, on 8-bit samples)"};
    }
    samples.differenced = predictor == kPredictorHorizontal;
    return samples;
}

void RowToGrey(const TiffSamples& samples, uint8_t* row, unsigned width, uint8_t* levels) {
    const unsigned perPixel = samples.samplesPerPixel;
    const unsigned bits = samples.bitsPerSample;
    if (samples.differenced) {
        for (size_t i = perPixel; i < static_cast<size_t>(width) * perPixel; ++i) {
            row[i] = static_cast<uint8_t>(row[i] + row[i - perPixel]);
        }
    }
    const unsigned top = (1u << bits) - 1;
    for (unsigned x = 0; x < width; ++x) {
        const size_t first = static_cast<size_t>(x) * perPixel;
        const unsigned value = SampleAt(row, first, bits);
        switch (samples.kind) {
            case SourceKind::Colour:
                levels[x] = LumaLevel(row[first], row[first + 1], row[first + 2], kSampleMax);
                break;
            case SourceKind::Palette: levels[x] = samples.paletteLevels[value]; break;
            case SourceKind::Grey:
            case SourceKind::Bilevel: {
                const unsigned level = GreyLevel(value, top);
                levels[x] =
                    static_cast<uint8_t>(samples.photometric == kPhotometricBlackIsZero ? level : kWhiteLevel - level);
                break;
            }
        }
    }
}

}  // namespace Fax
