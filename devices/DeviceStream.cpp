#include "DeviceStream.h"

namespace Devices {

using Kavrel::HRESULT_T;

DeviceStream::DeviceStream(const PortTarget& target, unsigned long selector)
    : DeviceObject<Kavrel::Stream>(target), m_selector(selector) {}

// The concrete stream's owned handle closes the device.
DeviceStream::~DeviceStream() {}

namespace {

// A failed open also leaves its system error code as the thread's last error, so that a
// program above the product, which only sees false, can still say why.
HRESULT_T LeftAsLastError(HRESULT_T result) {
    Win32::DWORD bits = static_cast<Win32::DWORD>(result);
    if ((bits & 0xFFFF0000u) == Win32::FACILITY_WIN32_FAILURE) Win32::SetLastError(bits & 0xFFFFu);
    return result;
}

}  // namespace

HRESULT_T DeviceStream::Open() {
    if (m_open) return Win32::S_OK_RESULT;
    m_openResult = OpenDevice();
    m_openTried = true;
    m_open = m_openResult == Win32::S_OK_RESULT;
    return LeftAsLastError(m_openResult);
}

HRESULT_T DeviceStream::EnsureOpen() {
    if (m_open) return Win32::S_OK_RESULT;
    return m_openTried ? LeftAsLastError(m_openResult) : Open();
}

HRESULT_T DeviceStream::Write(const void* buffer, unsigned long length, unsigned long* written) {
    if (!written) return Win32::E_POINTER_RESULT;
    *written = 0;
    if (!buffer && length > 0) return Win32::E_POINTER_RESULT;
    HRESULT_T result = EnsureOpen();
    if (result != Win32::S_OK_RESULT) return result;
    if (length == 0) return Win32::S_OK_RESULT;
    return WriteDevice(static_cast<const unsigned char*>(buffer), length, written);
}

HRESULT_T DeviceStream::Read(void* buffer, unsigned long capacity, unsigned long* received) {
    if (!received) return Win32::E_POINTER_RESULT;
    *received = 0;
    if (!buffer && capacity > 0) return Win32::E_POINTER_RESULT;
    HRESULT_T result = EnsureOpen();
    if (result != Win32::S_OK_RESULT) return result;
    if (capacity == 0) return Win32::S_OK_RESULT;
    return ReadDevice(static_cast<unsigned char*>(buffer), capacity, received);
}

unsigned long DeviceStream::QueryAvailable() { return EnsureOpen() == Win32::S_OK_RESULT ? AvailableOnDevice() : 0; }

HRESULT_T DeviceStream::Close() {
    if (m_open) CloseDevice();
    m_open = false;
    m_openTried = false;
    return Win32::S_OK_RESULT;
}

// Flush drops input that is waiting, as a modem driver's purge does.
HRESULT_T DeviceStream::Flush() {
    HRESULT_T result = EnsureOpen();
    return result == Win32::S_OK_RESULT ? DiscardInput() : result;
}

HRESULT_T DeviceStream::StoreTimeout(unsigned long* field, unsigned long value) {
    *field = value;
    if (m_open) TimeoutsChanged();
    return Win32::S_OK_RESULT;
}

unsigned long DeviceStream::GetTimeoutA() { return m_writeTimeoutMs; }
HRESULT_T DeviceStream::SetTimeoutA(unsigned long value) { return StoreTimeout(&m_writeTimeoutMs, value); }
unsigned long DeviceStream::GetTimeoutB() { return m_readTimeoutMs; }
HRESULT_T DeviceStream::SetTimeoutB(unsigned long value) { return StoreTimeout(&m_readTimeoutMs, value); }
unsigned long DeviceStream::GetTimeoutC() { return m_connectTimeoutMs; }
HRESULT_T DeviceStream::SetTimeoutC(unsigned long value) { return StoreTimeout(&m_connectTimeoutMs, value); }

unsigned long MillisecondsLeft(unsigned long start, unsigned long timeoutMs) {
    unsigned long spent = Win32::GetTickCount() - start;  // wraps harmlessly
    return spent >= timeoutMs ? 0 : timeoutMs - spent;
}

}  // namespace Devices
