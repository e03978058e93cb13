// The address of one device, made from a port name; hands out streams of that device.
// Streams copy what they need, so they and the address may be disposed in any order.
#pragma once
#include "DeviceObject.h"

namespace Devices {

class DeviceAddress : public DeviceObject<Kavrel::Address> {
public:
    explicit DeviceAddress(const PortTarget& target);
    // Kavrel::Address
    Kavrel::HRESULT_T GetPortName(wchar_t* buffer, unsigned long capacity) override;
    // Selector 0 or 1 (see DeviceStream.h); others give E_INVALIDARG.
    Kavrel::HRESULT_T CreateStream(unsigned long selector, Kavrel::Stream** stream) override;
    Kavrel::HRESULT_T CreateNotifier(Kavrel::Notifier** notifier) override;
    Kavrel::HRESULT_T CreateHTTPRequest(Kavrel::HTTPRequest** request) override;
    Kavrel::HRESULT_T CreateMIBConnection(Kavrel::MIBConnection** connection) override;
    bool IsReachable() override;
    // Loop: always; serial: the port exists (free or busy); TCP: the host name resolves.
    Kavrel::HRESULT_T Resolve() override;

private:
    ~DeviceAddress() override;
};

}  // namespace Devices
