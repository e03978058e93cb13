// The library's one export: an address for a port name, or null when the name denotes
// no device (see PortName.h) or memory is short.
#include "DeviceAddress.h"

extern "C" Kavrel::Address* __cdecl CreateAddressFromPortName(const wchar_t* portName) {
    Devices::PortSpec spec;
    if (!Devices::ParsePortName(portName, &spec)) return nullptr;
    return new Devices::DeviceAddress(spec);
}
