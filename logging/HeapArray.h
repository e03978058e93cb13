// A growable array of plain values (addresses) in the process heap, laid out as
// three addresses {first, last, end} like the containers a settings block holds.
// Any library copy attached to the block can grow or free it.
#pragma once
#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <type_traits>

namespace OrvikLogging {

template <typename T>
class CHeapArray {
    static_assert(std::is_trivially_copyable<T>::value, "only plain values are moved by memcpy");

    // The values are addresses of records, so this is the size of an address on purpose.
    static constexpr size_t kValueSize = sizeof(T);  // NOLINT(bugprone-sizeof-expression)

public:
    CHeapArray() = default;
    ~CHeapArray() { FreeStorage(); }
    CHeapArray(const CHeapArray&) = delete;
    CHeapArray& operator=(const CHeapArray&) = delete;

    T* begin() const { return m_first; }
    T* end() const { return m_last; }
    size_t size() const { return static_cast<size_t>(m_last - m_first); }
    bool empty() const { return m_first == m_last; }
    T& operator[](size_t index) const { return m_first[index]; }

    // Throws std::bad_alloc when the heap has no room; the array then stays as it was.
    void Insert(size_t index, T value) {
        if (m_last == m_end) Grow();
        std::memmove(m_first + index + 1, m_first + index, (size() - index) * kValueSize);
        m_first[index] = value;
        ++m_last;
    }
    void PushBack(T value) { Insert(size(), value); }

    // Keeps the storage.
    void Clear() { m_last = m_first; }

    // Gives the storage back; all three addresses become null.
    void FreeStorage() {
        if (m_first) ::HeapFree(::GetProcessHeap(), 0, m_first);
        m_first = m_last = m_end = nullptr;
    }

private:
    void Grow() {
        size_t count = size();
        size_t capacity = static_cast<size_t>(m_end - m_first);
        size_t wanted = capacity ? capacity * 2 : 4;
        if (wanted > SIZE_MAX / kValueSize) throw std::bad_alloc();
        void* fresh = m_first ? ::HeapReAlloc(::GetProcessHeap(), 0, m_first, wanted * kValueSize)
                              : ::HeapAlloc(::GetProcessHeap(), 0, wanted * kValueSize);
        if (!fresh) throw std::bad_alloc();
        m_first = static_cast<T*>(fresh);
        m_last = m_first + count;
        m_end = m_first + wanted;
    }

    T* m_first = nullptr;
    T* m_last = nullptr;
    T* m_end = nullptr;
};

static_assert(sizeof(CHeapArray<void*>) == 12, "three addresses");

}  // namespace OrvikLogging
