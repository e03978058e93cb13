#include "fax/page/TiffLzw.h"

#include <algorithm>
#include <array>
#include <memory>

namespace Fax {

namespace {

constexpr unsigned kClearCode = 256;
constexpr unsigned kEndCode = 257;
constexpr unsigned kFirstFreeCode = 258;
constexpr unsigned kMinCodeBits = 9;
constexpr unsigned kMaxCodeBits = 12;
constexpr unsigned kTableSize = 1u << kMaxCodeBits;
constexpr unsigned kNoCode = kTableSize;

// The string table: each code is its prefix's string and one more byte.
class LzwTable {
public:
    void Clear() { m_next = kFirstFreeCode; }
    unsigned Next() const { return m_next; }
    bool Known(unsigned code) const { return code < m_next && code != kClearCode && code != kEndCode; }
    void Add(unsigned prefix, uint8_t last) {
        if (m_next == kTableSize) return;  // full: the encoder owes a ClearCode
        m_prefix[m_next] = static_cast<uint16_t>(prefix);
        m_last[m_next] = last;
        m_first[m_next] = First(prefix);
        m_length[m_next] = static_cast<uint16_t>(Length(prefix) + 1);
        ++m_next;
    }
    uint8_t First(unsigned code) const { return code < 256 ? static_cast<uint8_t>(code) : m_first[code]; }
    size_t Length(unsigned code) const { return code < 256 ? 1 : m_length[code]; }
    // Appends the code's string to out, cut at `room` bytes.
    void Write(unsigned code, std::vector<uint8_t>& out, size_t room) const {
        const size_t length = Length(code);
        const size_t start = out.size();
        out.resize(start + std::min(length, room));
        for (size_t at = length; at-- > 0; code = m_prefix[code]) {
            const uint8_t byte = code < 256 ? static_cast<uint8_t>(code) : m_last[code];
            if (at < room) out[start + at] = byte;
        }
    }

private:
    unsigned m_next = kFirstFreeCode;
    std::array<uint16_t, kTableSize> m_prefix{};
    std::array<uint8_t, kTableSize> m_last{};
    std::array<uint8_t, kTableSize> m_first{};
    std::array<uint16_t, kTableSize> m_length{};
};

class CodeReader {
public:
    CodeReader(const uint8_t* data, size_t size) : m_data(data), m_bits(data == nullptr ? 0 : size * 8) {}
    bool Read(unsigned width, unsigned& code) {
        if (m_position + width > m_bits) return false;
        code = 0;
        for (unsigned i = 0; i < width; ++i, ++m_position) {
            code = code << 1 | ((m_data[m_position / 8] >> (7 - m_position % 8)) & 1u);
        }
        return true;
    }

private:
    const uint8_t* m_data;
    size_t m_bits;
    size_t m_position = 0;
};

// The width of the next code: one bit more as soon as the next free code needs it, less one.
unsigned CodeWidth(unsigned next) {
    unsigned width = kMinCodeBits;
    while (width < kMaxCodeBits && next + 1 >= (1u << width)) ++width;
    return width;
}

}  // namespace

bool DecodeLzw(const uint8_t* data, size_t size, size_t wanted, std::vector<uint8_t>& out) {
    out.clear();
    auto table = std::make_unique<LzwTable>();
    CodeReader reader(data, size);
    unsigned previous = kNoCode;
    unsigned code = 0;
    while (out.size() < wanted && reader.Read(CodeWidth(table->Next()), code)) {
        if (code == kEndCode) break;
        if (code == kClearCode) {
            table->Clear();
            previous = kNoCode;
            continue;
        }
        if (previous == kNoCode) {
            if (code >= 256) return false;
        } else if (table->Known(code)) {
            table->Add(previous, table->First(code));
        } else if (code == table->Next()) {
            table->Add(previous, table->First(previous));  // the string just made: previous + its first byte
        } else {
            return false;
        }
        table->Write(code, out, wanted - out.size());
        previous = code;
    }
    return out.size() == wanted;
}

}  // namespace Fax
