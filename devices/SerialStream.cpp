#include "SerialStream.h"

namespace Devices {

using Kavrel::HRESULT_T;

namespace {

const unsigned long kBusyRetryMs = 50;
const unsigned long kAvailablePollMs = 10;
const Win32::BYTE kDataBits = 8;

HRESULT_T LastErrorResult() {
    Win32::DWORD code = Win32::GetLastError();
    return code ? Win32::HresultFromWin32(code) : Win32::E_FAIL_RESULT;
}

bool IsBusy(Win32::DWORD code) {
    return code == Win32::ERROR_ACCESS_DENIED_CODE || code == Win32::ERROR_SHARING_VIOLATION_CODE;
}

}  // namespace

HRESULT_T SerialStream::OpenDevice() {
    HRESULT_T result = OpenPortWithin(ConnectTimeoutMs());
    if (result == Win32::S_OK_RESULT) result = ConfigureLine();
    if (result == Win32::S_OK_RESULT) result = ApplyTimeouts();
    if (result != Win32::S_OK_RESULT) CloseDevice();
    return result;
}

// A port held by another stream or program is retried until the connect time-out has passed.
HRESULT_T SerialStream::OpenPortWithin(unsigned long timeoutMs) {
    unsigned long start = Win32::GetTickCount();
    for (;;) {
        Win32::HANDLE port = Win32::INVALID_HANDLE;
        if (m_claim.Claim(Target().devicePath)) {
            port = Win32::CreateFileW(Target().devicePath, Win32::GENERIC_READ_ACCESS | Win32::GENERIC_WRITE_ACCESS, 0,
                                      nullptr, Win32::OPEN_EXISTING_DISPOSITION, Win32::FILE_ATTRIBUTE_NORMAL_FLAG,
                                      nullptr);
        }
        if (port != Win32::INVALID_HANDLE) {
            m_port.Reset(port);
            return Win32::S_OK_RESULT;
        }
        Win32::DWORD code = Win32::GetLastError();
        m_claim.Release();
        bool keepTrying = timeoutMs == 0 || MillisecondsLeft(start, timeoutMs) > 0;
        if (!IsBusy(code) || !keepTrying) {
            Win32::SetLastError(code);  // for the caller of OpenBulk, as the system left it
            return Win32::HresultFromWin32(code);
        }
        Win32::Sleep(kBusyRetryMs);
    }
}

HRESULT_T SerialStream::ConfigureLine() {
    Win32::DCB dcb = {};
    dcb.DCBlength = sizeof(dcb);
    if (!Win32::GetCommState(m_port.Get(), &dcb)) return LastErrorResult();
    FlowControl flow = Target().flow;
    bool handshake =
        flow == FlowControl::Hardware || (flow == FlowControl::BySelector && Selector() == kSelectorPrimary);
    dcb.BaudRate = Target().baudRate;
    dcb.ByteSize = kDataBits;
    dcb.Parity = Win32::NOPARITY_VALUE;
    dcb.StopBits = Win32::ONESTOPBIT_VALUE;
    dcb.fBinary = 1;
    dcb.fParity = 0;
    dcb.fOutxCtsFlow = handshake ? 1 : 0;
    dcb.fOutxDsrFlow = 0;
    dcb.fDtrControl = Win32::DTR_CONTROL_ENABLE_VALUE;
    dcb.fDsrSensitivity = 0;
    dcb.fOutX = flow == FlowControl::XonXoff ? 1 : 0;
    dcb.fInX = flow == FlowControl::XonXoff ? 1 : 0;
    dcb.fNull = 0;
    dcb.fRtsControl = handshake ? Win32::RTS_CONTROL_HANDSHAKE_VALUE : Win32::RTS_CONTROL_ENABLE_VALUE;
    dcb.fAbortOnError = 0;
    return Win32::SetCommState(m_port.Get(), &dcb) ? Win32::S_OK_RESULT : LastErrorResult();
}

// ReadFile itself never waits (MAXDWORD/0/0: what is waiting, at once); the read
// time-out is waited out on the input queue, because drivers differ in how they treat
// "return on the first byte" (Wine waits for the whole time-out). Writes may take up
// to A in all (0: no limit).
HRESULT_T SerialStream::ApplyTimeouts() {
    Win32::COMMTIMEOUTS timeouts = {};
    timeouts.ReadIntervalTimeout = Win32::MAXDWORD_VALUE;
    timeouts.WriteTotalTimeoutConstant = WriteTimeoutMs();
    return Win32::SetCommTimeouts(m_port.Get(), &timeouts) ? Win32::S_OK_RESULT : LastErrorResult();
}

void SerialStream::TimeoutsChanged() { ApplyTimeouts(); }

void SerialStream::CloseDevice() {
    m_port.Reset();
    m_claim.Release();
}

HRESULT_T SerialStream::WriteDevice(const unsigned char* data, unsigned long length, unsigned long* written) {
    Win32::DWORD count = 0;
    if (!Win32::WriteFile(m_port.Get(), data, length, &count, nullptr)) return LastErrorResult();
    *written = count;
    return count == 0 ? Win32::HresultFromWin32(Win32::ERROR_TIMEOUT_CODE) : Win32::S_OK_RESULT;
}

// A line that went away shows as a driver that can no longer be asked for its input
// queue (ReadFile then merely reports 0 bytes), so that is the failure a read reports.
HRESULT_T SerialStream::ReadDevice(unsigned char* data, unsigned long capacity, unsigned long* received) {
    unsigned long waiting = 0;
    HRESULT_T result = WaitForInput(&waiting);
    if (result != Win32::S_OK_RESULT) return result;
    Win32::DWORD count = 0;
    if (!Win32::ReadFile(m_port.Get(), data, capacity, &count, nullptr)) return LastErrorResult();
    *received = count;
    return Win32::S_OK_RESULT;
}

// Without overlapped I/O the driver gives no event for "bytes arrived", so a short poll
// of the input queue waits out the read time-out.
HRESULT_T SerialStream::WaitForInput(unsigned long* bytes) {
    unsigned long start = Win32::GetTickCount();
    for (;;) {
        Win32::DWORD errors = 0;
        Win32::COMSTAT status = {};
        if (!Win32::ClearCommError(m_port.Get(), &errors, &status)) return LastErrorResult();
        *bytes = status.cbInQue;
        if (*bytes > 0 || MillisecondsLeft(start, ReadTimeoutMs()) == 0) return Win32::S_OK_RESULT;
        Win32::Sleep(kAvailablePollMs);
    }
}

unsigned long SerialStream::AvailableOnDevice() {
    unsigned long bytes = 0;
    return WaitForInput(&bytes) == Win32::S_OK_RESULT ? bytes : 0;
}

HRESULT_T SerialStream::DiscardInput() {
    return Win32::PurgeComm(m_port.Get(), Win32::PURGE_RXCLEAR_FLAG) ? Win32::S_OK_RESULT : LastErrorResult();
}

}  // namespace Devices
