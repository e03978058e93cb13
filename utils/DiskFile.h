// Files that must be disk files (log files, files a user names for reading). A path may
// name a device instead (COM7.log, NUL, \\.\pipe\x): opening it already acts on the device
// (DTR on a serial line, a client connecting to a pipe), and bytes written there go out on
// the device. Such paths are refused before they are opened, and whatever else turns out
// not to be a disk file once open is closed before anything is read or written.
#pragma once
#include <windows.h>

#include "utils/Handles.h"

namespace OrvikUtils {

// The thread's last error after a refused open. Bit 29 marks an application's own code,
// which no system error carries.
constexpr DWORD kErrorNotADiskFile = 0x20000000u | 0x1u;
// The reason the debugger output gives for it.
inline constexpr wchar_t kNotADiskFileText[] = L"not a disk file";

// A reserved device name as the last component (CON, PRN, AUX, NUL, COM1-9, LPT1-9,
// with any extension), or a \\.\, \\?\ or \??\ path that is not a drive path.
bool NamesADevice(const wchar_t* path);

// A \\.\, \\?\ or \??\ path that is not a drive path (a pipe, a volume, a device).
bool IsInDeviceNamespace(const wchar_t* path);

// CreateFileW for a disk file only: a path that names a device is refused before the call,
// and a handle of another type is closed unused. Invalid on failure, with the thread's last
// error telling why (kErrorNotADiskFile).
UniqueFile CreateDiskFile(const wchar_t* path, DWORD access, DWORD share, DWORD disposition);

// For writing with no sharing, as the log writer opens its files.
inline UniqueFile CreateDiskFileForWriting(const wchar_t* path, DWORD disposition) {
    return CreateDiskFile(path, GENERIC_WRITE, 0, disposition);
}

}  // namespace OrvikUtils
