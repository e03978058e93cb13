#include "tools/logview/Utf16Decoder.h"

#include <algorithm>

namespace LogView {

namespace {

const size_t kSampleBytes = 4096;
const wchar_t kByteOrderMark = 0xFEFF;

bool IsHighSurrogate(wchar_t c) { return c >= 0xD800 && c <= 0xDBFF; }

wchar_t UnitAt(const std::string& bytes, size_t unit) {
    return static_cast<wchar_t>(static_cast<unsigned char>(bytes[2 * unit]) |
                                (static_cast<unsigned char>(bytes[2 * unit + 1]) << 8));
}

}  // namespace

size_t Utf16Decoder::BytesWanted() const {
    if (!m_checked) return kSampleBytes;
    return m_bytes.size() >= 2 && IsHighSurrogate(UnitAt(m_bytes, 0)) ? 4 : 2;
}

// A log is written as UTF-16LE: its text is mostly ASCII, so most high bytes are zero,
// and it holds no NUL character. Text of any other kind fails one of the two. The sample
// is the same however the file was read: its first kSampleBytes.
bool Utf16Decoder::Check(std::string& failure) {
    size_t units = std::min(m_bytes.size(), kSampleBytes) / 2;
    size_t ascii = 0;
    for (size_t i = 0; i < units; ++i) {
        wchar_t c = UnitAt(m_bytes, i);
        if (c == 0) {
            failure = "not a log file: it holds NUL characters (binary data, or text that is not UTF-16LE)";
            return false;
        }
        if (c < 0x80 || c == kByteOrderMark) ++ascii;
    }
    if (ascii * 2 < units) {
        failure = "not a log file: the text is not UTF-16LE (an ASCII, UTF-8 or UTF-16BE file?)";
        return false;
    }
    m_checked = true;
    return true;
}

bool Utf16Decoder::Take(std::wstring& text, bool final) {
    size_t units = m_bytes.size() / 2;
    if (units > 0 && IsHighSurrogate(UnitAt(m_bytes, units - 1)) && !final) --units;
    if (units == 0) return false;
    text.resize(units);
    for (size_t i = 0; i < units; ++i) text[i] = UnitAt(m_bytes, i);
    m_bytes.erase(0, units * 2);
    return true;
}

}  // namespace LogView
