// The machine-wide mark that a serial port is in use: a named object per device
// (Global\TrelwinSerialPort-COM5) that exists while a stream has the port open, seen from every
// process of every session. A COM port's exclusive share mode alone does not keep a second
// program out where the system does not enforce it (Wine), so the port is claimed first.
#pragma once
#include "OwnedHandles.h"

namespace Devices {

class SerialPortClaim {
public:
    // Claims the device of devicePath (\\.\COMn); false when another stream, here or in any
    // other process, holds it, with ERROR_ACCESS_DENIED as the thread's last error, as the
    // system reports a port in use; false with the system's error when the name cannot be made.
    bool Claim(const wchar_t* devicePath);
    void Release() { m_mark.Reset(); }

private:
    struct MarkTraits {
        typedef Win32::HANDLE Type;
        static Type Invalid() { return nullptr; }
        static void Close(Type handle) { Win32::CloseHandle(handle); }
    };
    Owned<MarkTraits> m_mark;
};

}  // namespace Devices
