// The library's one export: an address for a port name, or null when the name denotes
// no device (see PortName.h) or memory is short.
#include "DeviceAddress.h"

extern "C" Kavrel::Address* __cdecl CreateAddressFromPortName(const wchar_t* portName) {
    Devices::PortTarget target;
    if (!Devices::ParsePortName(portName, &target)) return nullptr;
    return new Devices::DeviceAddress(target);
}
