// A serial port through the Win32 communications API: 8 data bits, no parity, one stop
// bit at the port name's baud rate, DTR on; RTS/CTS flow control for selector 0, none
// for selector 1, unless the port name says otherwise (":rtscts", ":xonxoff", ":none").
// Reads return what has arrived as soon as anything has, or 0 bytes after the read
// time-out; a port that goes away makes Read fail. A port is one stream's at a time on the
// machine (SerialPortClaim): a second open, from this process or any other, finds it in use.
#pragma once
#include "DeviceStream.h"
#include "OwnedHandles.h"
#include "SerialPortClaim.h"

namespace Devices {

class SerialStream : public DeviceStream {
public:
    SerialStream(const PortTarget& target, unsigned long selector) : DeviceStream(target, selector) {}

protected:
    Kavrel::HRESULT_T OpenDevice() override;
    void CloseDevice() override;
    Kavrel::HRESULT_T WriteDevice(const unsigned char* data, unsigned long length, unsigned long* written) override;
    Kavrel::HRESULT_T ReadDevice(unsigned char* data, unsigned long capacity, unsigned long* received) override;
    unsigned long AvailableOnDevice() override;
    Kavrel::HRESULT_T DiscardInput() override;
    void TimeoutsChanged() override;

private:
    Kavrel::HRESULT_T OpenPortWithin(unsigned long timeoutMs);
    Kavrel::HRESULT_T ConfigureLine();
    Kavrel::HRESULT_T ApplyTimeouts();
    // Bytes in the driver's input queue, after waiting up to the read time-out for some.
    Kavrel::HRESULT_T WaitForInput(unsigned long* bytes);

    SerialPortClaim m_claim;  // taken before the port is opened, given back after it is closed
    OwnedFile m_port;
};

}  // namespace Devices
