// A network serial server that misbehaves, for the tests of the rfc2217: device: served
// by a thread on a free 127.0.0.1 port, it takes one connection and then does what its
// behaviour says.
#pragma once
#include <winsock2.h>

#include <atomic>
#include <string>
#include <thread>

namespace DeviceTests {

enum class HostileBehaviour {
    RefuseOption,            // DONT COM-PORT-OPTION
    CloseDuringNegotiation,  // takes the requests, then closes
    NeverAnswer,             // takes the requests and stays silent
    // These two answer every request, wait for the client's first data, and then:
    EndlessSubnegotiation,  // begin one subnegotiation that never ends
    IacAtEndOfEveryPacket,  // send ScriptedData() among commands, each packet ending in IAC
};

class HostileTelnetServer {
public:
    explicit HostileTelnetServer(HostileBehaviour behaviour);
    HostileTelnetServer(const HostileTelnetServer&) = delete;
    HostileTelnetServer& operator=(const HostileTelnetServer&) = delete;
    ~HostileTelnetServer();

    std::wstring PortName() const { return L"rfc2217:127.0.0.1:" + std::to_wstring(m_port); }
    // The data bytes the IacAtEndOfEveryPacket server sends, among its commands.
    static std::string ScriptedData();
    // Bytes of the endless subnegotiation that went out (it stops when the client goes).
    unsigned long long FloodSent() const { return m_floodSent; }

private:
    void Serve();
    void Misbehave(SOCKET connection);
    bool AwaitBytes(SOCKET connection);

    HostileBehaviour m_behaviour;
    SOCKET m_listener = INVALID_SOCKET;
    unsigned short m_port = 0;
    std::atomic<bool> m_stopping{false};
    std::atomic<unsigned long long> m_floodSent{0};
    std::thread m_thread;
};

}  // namespace DeviceTests
