// The fixed 28-byte text kept inside a shared settings block: up to 7 UTF-16
// characters and a terminator inline, else the address of a buffer in the process
// heap. The process heap (not the runtime's) lets whichever library copy detaches
// last free a text that another copy made.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "logging/LayoutPin.h"

namespace OrvikLogging {

class CBlockText {
public:
    static constexpr uint32_t kInlineCapacity = 7;

    CBlockText() { m_storage.inlineChars[0] = L'\0'; }
    ~CBlockText() { Release(); }
    CBlockText(const CBlockText&) = delete;
    CBlockText& operator=(const CBlockText&) = delete;

    const wchar_t* c_str() const { return IsInline() ? m_storage.inlineChars : m_storage.heap; }
    uint32_t size() const { return m_length; }
    uint32_t capacity() const { return m_capacity; }
    bool empty() const { return m_length == 0; }
    std::wstring str() const { return std::wstring(c_str(), m_length); }

    // Same length and same characters (letter case counts).
    bool Equals(const wchar_t* text, size_t length) const;
    bool Equals(const std::wstring& text) const { return Equals(text.data(), text.size()); }

    // Throws std::bad_alloc when the heap has no room; the old text then stays.
    void Assign(const wchar_t* text, size_t length);
    void Assign(const std::wstring& text) { Assign(text.data(), text.size()); }

    // Frees a heap buffer and leaves an empty inline text.
    void Release();

private:
    friend struct CBlockTextLayout;
    bool IsInline() const { return m_capacity <= kInlineCapacity; }

    union {
        wchar_t inlineChars[kInlineCapacity + 1];
        wchar_t* heap;
    } m_storage;
    uint32_t m_length = 0;
    uint32_t m_capacity = kInlineCapacity;
    uint32_t m_unused = 0;
};

struct CBlockTextLayout {
    static_assert(sizeof(CBlockText) == 28, "block text is 28 bytes");
    ORVIK_PIN_OFFSET(CBlockText, m_storage, 0)
    ORVIK_PIN_OFFSET(CBlockText, m_length, 16)
    ORVIK_PIN_OFFSET(CBlockText, m_capacity, 20)
};

}  // namespace OrvikLogging
