#include "LoopStream.h"

namespace Devices {

using Kavrel::HRESULT_T;

HRESULT_T LoopStream::OpenDevice() {
    m_head = 0;
    m_count = 0;
    return m_ring.Allocate(kLoopCapacity) ? Win32::S_OK_RESULT : Win32::E_OUTOFMEMORY_RESULT;
}

void LoopStream::CloseDevice() {
    m_ring.Release();
    m_head = 0;
    m_count = 0;
}

HRESULT_T LoopStream::WriteDevice(const unsigned char* data, unsigned long length, unsigned long* written) {
    unsigned long room = kLoopCapacity - m_count;
    unsigned long n = length < room ? length : room;
    unsigned char* ring = m_ring.Data();
    for (unsigned long i = 0; i < n; ++i) ring[(m_head + m_count + i) % kLoopCapacity] = data[i];
    m_count += n;
    *written = n;
    return Win32::S_OK_RESULT;
}

HRESULT_T LoopStream::ReadDevice(unsigned char* data, unsigned long capacity, unsigned long* received) {
    unsigned long n = capacity < m_count ? capacity : m_count;
    const unsigned char* ring = m_ring.Data();
    for (unsigned long i = 0; i < n; ++i) data[i] = ring[(m_head + i) % kLoopCapacity];
    m_head = (m_head + n) % kLoopCapacity;
    m_count -= n;
    *received = n;
    return Win32::S_OK_RESULT;
}

unsigned long LoopStream::AvailableOnDevice() { return m_count; }

HRESULT_T LoopStream::DiscardInput() {
    m_head = 0;
    m_count = 0;
    return Win32::S_OK_RESULT;
}

}  // namespace Devices
