#include "fax/modem/DleCoding.h"

namespace Fax {

void AppendDleStuffed(std::vector<uint8_t>& out, const uint8_t* data, size_t size) {
    for (size_t i = 0; i < size; ++i) {
        out.push_back(data[i]);
        if (data[i] == kDle) out.push_back(kDle);
    }
}

void AppendDleEtx(std::vector<uint8_t>& out) {
    out.push_back(kDle);
    out.push_back(kEtx);
}

size_t DleDecoder::Feed(const uint8_t* data, size_t size, std::vector<uint8_t>& out) {
    size_t i = 0;
    while (i < size && !m_ended) {
        uint8_t byte = data[i++];
        if (!m_afterDle) {
            if (byte == kDle) m_afterDle = true;
            else out.push_back(byte);
            continue;
        }
        m_afterDle = false;
        if (byte == kEtx) m_ended = true;
        else if (byte == kDle) out.push_back(kDle);
        else if (byte == kSub) out.insert(out.end(), 2, kDle);
        // Any other pair is a modem's signal (such as DLE SO); it carries no data.
    }
    return i;
}

}  // namespace Fax
