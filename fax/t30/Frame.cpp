#include "fax/t30/Frame.h"

#include <algorithm>

#include "fax/t30/Fcs.h"

namespace Fax::T30 {

namespace {

constexpr size_t kFcsSize = 2;

}  // namespace

Frame BuildFrame(uint8_t fcf, const std::vector<uint8_t>& fif, bool final) {
    Frame frame;
    frame.bytes.resize(3 + fif.size());
    frame.bytes[0] = kAddress;
    frame.bytes[1] = final ? kControlFinal : kControl;
    frame.bytes[2] = fcf;
    std::copy(fif.begin(), fif.end(), frame.bytes.begin() + 3);
    return frame;
}

Frame StripFcs(const uint8_t* data, size_t size) {
    Frame frame;
    if (data == nullptr) return frame;
    // An FCS behind at least address, control and FCF.
    bool withFcs = size >= 3 + kFcsSize && EndsWithValidFcs(data, size);
    frame.bytes.assign(data, data + (withFcs ? size - kFcsSize : size));
    return frame;
}

}  // namespace Fax::T30
