// A bounded writer of message text into a caller's buffer. A piece that does not fit marks
// the writer overflowed and is not written, so a message is either whole or refused.
#pragma once
#include "SipText.h"

namespace Devices {
namespace Sip {

class TextWriter {
public:
    TextWriter(char* buffer, unsigned long capacity) : m_buffer(buffer), m_capacity(capacity) {}

    TextWriter& Put(const char* zeroTerminated) { return Put(TextOf(zeroTerminated)); }
    TextWriter& Put(Text text);
    TextWriter& Put(char c) { return Put(Text{&c, 1}); }
    TextWriter& Number(unsigned long value);
    // Two lowercase hex digits per byte.
    TextWriter& Hex(const unsigned char* bytes, unsigned long count);
    TextWriter& Line(const char* zeroTerminated) { return Put(zeroTerminated).Put("\r\n"); }

    bool Overflowed() const { return m_overflowed; }
    unsigned long Length() const { return m_used; }
    // Shortens what is written to length (length at most Length()).
    void Truncate(unsigned long length);
    Text Written() const { return Text{m_buffer, m_used}; }

private:
    char* m_buffer;
    unsigned long m_capacity;
    unsigned long m_used = 0;
    bool m_overflowed = false;
};

}  // namespace Sip
}  // namespace Devices
