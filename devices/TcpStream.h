// A TCP connection through Winsock, made by Open within the connect time-out; the socket
// is non-blocking and every wait goes through select with the stream's time-outs.
// A peer that closes the connection makes Read fail with ERROR_GRACEFUL_DISCONNECT,
// and every later Read and Write fail the same way until the stream is opened again.
#pragma once
#include "DeviceStream.h"
#include "OwnedHandles.h"

namespace Devices {

class TcpStream : public DeviceStream {
public:
    TcpStream(const PortTarget& target, unsigned long selector) : DeviceStream(target, selector) {}

protected:
    Kavrel::HRESULT_T OpenDevice() override;
    void CloseDevice() override;
    Kavrel::HRESULT_T WriteDevice(const unsigned char* data, unsigned long length, unsigned long* written) override;
    Kavrel::HRESULT_T ReadDevice(unsigned char* data, unsigned long capacity, unsigned long* received) override;
    unsigned long AvailableOnDevice() override;
    Kavrel::HRESULT_T DiscardInput() override;

    // One receive of what arrives within waitMs (0: what is waiting now); 0 bytes when
    // nothing came.
    Kavrel::HRESULT_T ReceiveWithin(unsigned char* data, unsigned long capacity, unsigned long waitMs,
                                    unsigned long* received);
    // Bytes waiting in the socket, without waiting.
    unsigned long BytesWaiting();

private:
    Kavrel::HRESULT_T ConnectWithin(const Win32::ADDRINFOW& address, unsigned long start);

    WinsockSession m_winsock;
    OwnedSocket m_socket;
    bool m_peerClosed = false;
};

}  // namespace Devices
