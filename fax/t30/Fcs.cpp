#include "fax/t30/Fcs.h"

namespace Fax::T30 {

namespace {

constexpr uint16_t kPolynomialReflected = 0x8408;
constexpr uint16_t kPreset = 0xFFFF;

}  // namespace

uint16_t FrameCheckSequence(const uint8_t* data, size_t size) {
    uint16_t crc = kPreset;
    for (size_t i = 0; i < size; ++i) {
        crc ^= data[i];
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1) != 0 ? static_cast<uint16_t>((crc >> 1) ^ kPolynomialReflected)
                                 : static_cast<uint16_t>(crc >> 1);
    }
    return static_cast<uint16_t>(~crc);
}

bool EndsWithValidFcs(const uint8_t* data, size_t size) {
    if (size < 3) return false;
    uint16_t fcs = FrameCheckSequence(data, size - 2);
    return data[size - 2] == (fcs & 0xFF) && data[size - 1] == (fcs >> 8);
}

}  // namespace Fax::T30
