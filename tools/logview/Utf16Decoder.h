// UTF-16LE log text out of bytes as they are read, in pieces: the first bytes decide whether
// it is log text at all (an ASCII or UTF-8 file, UTF-16BE or binary data is refused with a
// reason); a piece never ends inside a byte pair, nor inside a surrogate pair while more
// bytes may come. It knows no file: Utf16TextReader feeds it what the file gives.
#pragma once
#include <cstddef>
#include <string>

namespace LogView {

class Utf16Decoder {
public:
    // How many bytes must wait before a piece can be taken: the sample the check reads, then
    // one character, or two units where the first is a high surrogate held for its pair.
    size_t BytesWanted() const;
    void Add(const char* bytes, size_t size) { m_bytes.append(bytes, size); }
    size_t Waiting() const { return m_bytes.size(); }
    // The first bytes are judged once (false with the reason: not log text).
    bool Check(std::string& failure);
    bool Checked() const { return m_checked; }
    // The next piece of what is waiting, false when nothing whole is. final: no more bytes
    // will come, so a high surrogate at the end goes out alone.
    bool Take(std::wstring& text, bool final);
    // What is waiting after the last piece: an odd byte (half a character), or nothing.
    bool Empty() const { return m_bytes.empty(); }
    // The file was emptied or replaced: its text starts again.
    void Restart() { m_bytes.clear(); }

private:
    std::string m_bytes;
    bool m_checked = false;
};

}  // namespace LogView
