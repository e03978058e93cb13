// A TCP peer on 127.0.0.1 for the tests, served by a thread: it accepts one connection
// and then echoes, or closes after the first bytes, or stays silent.
#pragma once
#include <winsock2.h>

#include <atomic>
#include <string>
#include <thread>

namespace DeviceTests {

enum class PeerBehaviour { Echo, CloseAfterFirstBytes, Silent };

class TcpPeer {
public:
    explicit TcpPeer(PeerBehaviour behaviour);
    TcpPeer(const TcpPeer&) = delete;
    TcpPeer& operator=(const TcpPeer&) = delete;
    ~TcpPeer();

    unsigned short Port() const { return m_port; }
    // The port name of this peer, for OpenBulk ("tcp:127.0.0.1:N" or with another host).
    std::string PortName(const std::string& host = "127.0.0.1") const;

private:
    void Serve();

    PeerBehaviour m_behaviour;
    SOCKET m_listener = INVALID_SOCKET;
    unsigned short m_port = 0;
    std::atomic<bool> m_stopping{false};
    std::thread m_thread;
};

// A port on 127.0.0.1 on which nothing listens (bound once, then released).
unsigned short UnusedPort();

// A socket listening on a free port of 127.0.0.1 (INVALID_SOCKET on failure), its port in port.
SOCKET ListenOnLoopback(unsigned short& port);
// True when s becomes readable within a short poll (50 ms).
bool Readable(SOCKET s);

}  // namespace DeviceTests
