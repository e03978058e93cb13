// Allocation on the process heap for the library's objects. The operators are noexcept,
// so a new-expression yields null when the heap is exhausted instead of needing exceptions.
#pragma once
#include "Win32Api.h"

namespace Devices {

class HeapObject {
public:
    static void* operator new(unsigned int bytes) noexcept {
        return Win32::HeapAlloc(Win32::GetProcessHeap(), 0, bytes);
    }
    static void operator delete(void* memory) noexcept {
        if (memory) Win32::HeapFree(Win32::GetProcessHeap(), 0, memory);
    }
};

// A heap block of bytes owned by one object (the loop device's buffer).
class HeapBuffer {
public:
    HeapBuffer() = default;
    HeapBuffer(const HeapBuffer&) = delete;
    HeapBuffer& operator=(const HeapBuffer&) = delete;
    ~HeapBuffer() { Release(); }

    bool Allocate(unsigned int bytes) {
        Release();
        m_data = static_cast<unsigned char*>(Win32::HeapAlloc(Win32::GetProcessHeap(), 0, bytes));
        return m_data != nullptr;
    }
    void Release() {
        if (m_data) Win32::HeapFree(Win32::GetProcessHeap(), 0, m_data);
        m_data = nullptr;
    }
    unsigned char* Data() const { return m_data; }

private:
    unsigned char* m_data = nullptr;
};

}  // namespace Devices
