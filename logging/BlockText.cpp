#include "logging/BlockText.h"

#include <windows.h>

#include <cwchar>
#include <new>

namespace OrvikLogging {

bool CBlockText::Equals(const wchar_t* text, size_t length) const {
    if (length != m_length) return false;
    return length == 0 || std::wmemcmp(c_str(), text, length) == 0;
}

void CBlockText::Assign(const wchar_t* text, size_t length) {
    if (length > UINT32_MAX / sizeof(wchar_t) - 1) throw std::bad_alloc();
    if (length <= m_capacity) {
        // Fits where the text is now (inline or heap); memmove copes with a source inside it.
        wchar_t* target = IsInline() ? m_storage.inlineChars : m_storage.heap;
        if (length) std::wmemmove(target, text, length);
        target[length] = L'\0';
        m_length = static_cast<uint32_t>(length);
        return;
    }
    void* fresh = ::HeapAlloc(::GetProcessHeap(), 0, (length + 1) * sizeof(wchar_t));
    if (!fresh) throw std::bad_alloc();
    wchar_t* buffer = static_cast<wchar_t*>(fresh);
    std::wmemcpy(buffer, text, length);
    buffer[length] = L'\0';
    Release();
    m_storage.heap = buffer;
    m_length = static_cast<uint32_t>(length);
    m_capacity = static_cast<uint32_t>(length);
}

void CBlockText::Release() {
    if (!IsInline()) ::HeapFree(::GetProcessHeap(), 0, m_storage.heap);
    m_storage.inlineChars[0] = L'\0';
    m_length = 0;
    m_capacity = kInlineCapacity;
}

}  // namespace OrvikLogging
