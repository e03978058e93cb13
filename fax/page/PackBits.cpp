#include "fax/page/PackBits.h"

namespace Fax {

bool UnpackBits(const uint8_t* data, size_t size, size_t wanted, std::vector<uint8_t>& out) {
    out.clear();
    out.reserve(wanted);
    size_t at = 0;
    while (out.size() < wanted && at < size) {
        // A header byte below 128 is a literal count, above it a repeat count (257 - byte).
        const unsigned header = data[at++];
        if (header < 128) {
            const size_t literal = header + 1;
            if (literal > size - at || literal > wanted - out.size()) {
                return false;
            }
            out.insert(out.end(), data + at, data + at + literal);
            at += literal;
        } else if (header != 128) {  // 128 is no operation
            const size_t repeat = 257 - header;
            if (at >= size || repeat > wanted - out.size()) {
                return false;
            }
            out.insert(out.end(), repeat, data[at++]);
        }
    }
    return out.size() == wanted;
}

}  // namespace Fax
