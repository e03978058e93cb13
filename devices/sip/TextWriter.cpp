#include "TextWriter.h"

namespace Devices {
namespace Sip {

TextWriter& TextWriter::Put(Text text) {
    if (m_overflowed || text.length > m_capacity - m_used) {
        m_overflowed = true;
        return *this;
    }
    for (unsigned long i = 0; i < text.length; ++i) m_buffer[m_used + i] = text[i];
    m_used += text.length;
    return *this;
}

TextWriter& TextWriter::Number(unsigned long value) {
    char digits[12];
    unsigned long count = 0;
    do {
        digits[sizeof digits - 1 - count++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    return Put(Text{digits + sizeof digits - count, count});
}

TextWriter& TextWriter::Hex(const unsigned char* bytes, unsigned long count) {
    static const char kDigits[] = "0123456789abcdef";
    for (unsigned long i = 0; i < count; ++i) {
        const char pair[2] = {kDigits[bytes[i] >> 4], kDigits[bytes[i] & 0x0f]};
        Put(Text{pair, 2});
    }
    return *this;
}

void TextWriter::Truncate(unsigned long length) {
    if (length <= m_used) m_used = length;
}

}  // namespace Sip
}  // namespace Devices
