// The user agent's system on Windows: one UDP socket of Winsock, GetTickCount's clock,
// randomness hashed from what differs between calls, and GetAddrInfoW's names. Built freestanding into the device
// library; MinGW builds the same file for the SIP tests' line program.
#pragma once
#include "../OwnedHandles.h"
#include "Md5.h"
#include "SipSystem.h"

namespace Devices {
namespace Sip {

class WinsockSipSystem : public SipSystem {
public:
    WinsockSipSystem() = default;
    WinsockSipSystem(const WinsockSipSystem&) = delete;
    WinsockSipSystem& operator=(const WinsockSipSystem&) = delete;

    // Binds the SIP socket to localPort on every interface (0: any free port) and learns
    // the address peers reach it at from the route toward server. False, with the system's
    // error code, when Winsock or the socket refuses.
    bool Open(unsigned long localPort, const T38Address& server, unsigned long* error);

    bool SendTo(const T38Address& to, const char* bytes, unsigned long length) override;
    long ReceiveFrom(unsigned char* buffer, unsigned long capacity, T38Address* from, unsigned long waitMs) override;
    T38Address LocalAddress() override { return m_local; }
    bool Resolve(Text host, T38Address* address) override;
    unsigned long NowMs() override;
    unsigned long Random() override;

private:
    WinsockSession m_winsock;
    OwnedSocket m_socket;
    T38Address m_local;
    unsigned long m_randomCount = 0;
    unsigned char m_randomState[kMd5Size] = {};
};

}  // namespace Sip
}  // namespace Devices
