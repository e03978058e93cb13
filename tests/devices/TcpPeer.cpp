#include "tests/devices/TcpPeer.h"

#include <ws2tcpip.h>

namespace DeviceTests {

namespace {

struct WinsockStart {
    WinsockStart() {
        WSADATA data;
        WSAStartup(MAKEWORD(2, 2), &data);
    }
    ~WinsockStart() { WSACleanup(); }
};
// Constructed before main, so test bodies find Winsock started.
WinsockStart g_winsock;

const int kPollMs = 50;

}  // namespace

TcpPeer::TcpPeer(PeerBehaviour behaviour) : m_behaviour(behaviour) {
    m_listener = ListenOnLoopback(m_port);
    // m_port is already set when the thread starts; after a failure it stays 0 and no thread runs.
    if (m_listener != INVALID_SOCKET) m_thread = std::thread([this] { Serve(); });
}

TcpPeer::~TcpPeer() {
    m_stopping = true;
    if (m_thread.joinable()) m_thread.join();
    if (m_listener != INVALID_SOCKET) closesocket(m_listener);
}

std::string TcpPeer::PortName(const std::string& host) const { return "tcp:" + host + ":" + std::to_string(m_port); }

void TcpPeer::Serve() {
    while (!m_stopping && !Readable(m_listener)) {
    }
    if (m_stopping) return;
    SOCKET connection = accept(m_listener, nullptr, nullptr);
    if (connection == INVALID_SOCKET) return;
    char buffer[4096];
    while (!m_stopping) {
        if (!Readable(connection)) continue;
        int n = recv(connection, buffer, sizeof(buffer), 0);
        // 0 means the client closed its side, a negative value an error.
        if (n <= 0) break;
        if (m_behaviour == PeerBehaviour::CloseAfterFirstBytes) break;
        if (m_behaviour == PeerBehaviour::Echo && send(connection, buffer, n, 0) != n) break;
    }
    closesocket(connection);
}

SOCKET ListenOnLoopback(unsigned short& port) {
    SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int size = sizeof(address);
    if (s == INVALID_SOCKET || bind(s, reinterpret_cast<sockaddr*>(&address), size) != 0 || listen(s, 1) != 0 ||
        getsockname(s, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
        if (s != INVALID_SOCKET) closesocket(s);
        return INVALID_SOCKET;
    }
    port = ntohs(address.sin_port);
    return s;
}

// True when s becomes readable within kPollMs.
bool Readable(SOCKET s) {
    fd_set set;
    FD_ZERO(&set);
    FD_SET(s, &set);
    timeval wait{0, kPollMs * 1000};
    return select(0, &set, nullptr, nullptr, &wait) > 0;
}

unsigned short UnusedPort() {
    unsigned short port = 0;
    SOCKET s = ListenOnLoopback(port);
    if (s != INVALID_SOCKET) closesocket(s);
    return port;
}

}  // namespace DeviceTests
