#include "SerialPortClaim.h"

#include "PortName.h"

namespace Devices {

namespace {

const wchar_t kClaimPrefix[] = L"Global\\TrelwinSerialPort-";

// "Global\TrelwinSerialPort-" and the device's own name (after the last backslash) in capitals:
// \\.\com5 and COM5 are one device. False when it does not fit.
bool ClaimName(const wchar_t* devicePath, wchar_t* name, unsigned long capacity) {
    const wchar_t* device = devicePath;
    for (const wchar_t* c = devicePath; *c != L'\0'; ++c)
        if (*c == L'\\') device = c + 1;
    unsigned long length = 0;
    for (const wchar_t* c = kClaimPrefix; *c != L'\0'; ++c) {
        if (length + 1 >= capacity) return false;
        name[length++] = *c;
    }
    for (const wchar_t* c = device; *c != L'\0'; ++c) {
        if (length + 1 >= capacity) return false;
        name[length++] = *c >= L'a' && *c <= L'z' ? static_cast<wchar_t>(*c - L'a' + L'A') : *c;
    }
    name[length] = L'\0';
    return true;
}

}  // namespace

bool SerialPortClaim::Claim(const wchar_t* devicePath) {
    Release();
    wchar_t name[kMaxPortName + sizeof(kClaimPrefix) / sizeof(wchar_t)];
    if (!ClaimName(devicePath, name, sizeof(name) / sizeof(name[0]))) {
        Win32::SetLastError(Win32::ERROR_INVALID_DATA_CODE);
        return false;
    }
    Win32::HANDLE mark = Win32::CreateMutexW(nullptr, 0, name);
    if (mark == nullptr) return false;
    if (Win32::GetLastError() == Win32::ERROR_ALREADY_EXISTS_CODE) {
        Win32::CloseHandle(mark);
        Win32::SetLastError(Win32::ERROR_ACCESS_DENIED_CODE);
        return false;
    }
    m_mark.Reset(mark);
    return true;
}

}  // namespace Devices
