// A page as a scanner or a program makes it: levels of grey at its own resolution, on its way
// to becoming a fax page.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace Fax {

constexpr uint8_t kBlackLevel = 0;
constexpr uint8_t kWhiteLevel = 255;

// The grey level of a colour whose samples run to maxValue, by ITU-R BT.601's luma weights.
inline uint8_t LumaLevel(unsigned red, unsigned green, unsigned blue, unsigned maxValue) {
    constexpr uint64_t kRed = 299, kGreen = 587, kBlue = 114, kSum = 1000;  // thousandths
    const uint64_t luma = kRed * red + kGreen * green + kBlue * blue;
    const uint64_t whole = kSum * maxValue;
    return static_cast<uint8_t>((luma * kWhiteLevel + whole / 2) / whole);
}

// A grey sample of a sample running to maxValue, 0 black.
inline uint8_t GreyLevel(unsigned value, unsigned maxValue) {
    return static_cast<uint8_t>((static_cast<uint64_t>(value) * kWhiteLevel + maxValue / 2) / maxValue);
}

struct GreyImage {
    unsigned width = 0;
    unsigned height = 0;
    double xDpi = 0;              // pixels per inch across; 0 when the file does not say
    double yDpi = 0;              // lines per inch down; 0 when the file does not say
    std::vector<uint8_t> levels;  // rows of width bytes, kBlackLevel ... kWhiteLevel

    uint8_t At(unsigned x, unsigned y) const { return levels[static_cast<size_t>(y) * width + x]; }
    uint8_t* Row(unsigned y) { return levels.data() + static_cast<size_t>(y) * width; }
    const uint8_t* Row(unsigned y) const { return levels.data() + static_cast<size_t>(y) * width; }
};

}  // namespace Fax
