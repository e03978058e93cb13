#include "WinsockSipSystem.h"

#include "Md5.h"

namespace Devices {
namespace Sip {

namespace {

const unsigned long kMaxResolvedHost = 256;

unsigned short NetworkOrder(unsigned short value) { return static_cast<unsigned short>(value >> 8 | value << 8); }

unsigned long NetworkOrder(unsigned long value) {
    return (value >> 24) | ((value >> 8) & 0xff00UL) | ((value << 8) & 0xff0000UL) | (value << 24);
}

Win32::sockaddr_in4 SocketAddress(const T38Address& address) {
    Win32::sockaddr_in4 socketAddress = {};
    socketAddress.sin_family = Win32::AF_INET_FAMILY;
    socketAddress.sin_port = NetworkOrder(address.port);
    socketAddress.sin_addr = NetworkOrder(address.ipv4);
    return socketAddress;
}

T38Address AddressOf(const Win32::sockaddr_in4& socketAddress) {
    T38Address address;
    address.ipv4 = NetworkOrder(socketAddress.sin_addr);
    address.port = NetworkOrder(socketAddress.sin_port);
    return address;
}

const Win32::sockaddr_any* Any(const Win32::sockaddr_in4* address) {
    return reinterpret_cast<const Win32::sockaddr_any*>(address);
}

Win32::sockaddr_any* Any(Win32::sockaddr_in4* address) { return reinterpret_cast<Win32::sockaddr_any*>(address); }

// The local address a datagram toward server leaves from: a connected UDP socket's name
// (connecting a datagram socket sends nothing).
bool RouteAddress(const T38Address& server, unsigned long* ipv4) {
    OwnedSocket probe;
    probe.Reset(Win32::socket(Win32::AF_INET_FAMILY, Win32::SOCK_DGRAM_TYPE, Win32::IPPROTO_UDP_PROTOCOL));
    if (!probe.IsValid()) return false;
    const Win32::sockaddr_in4 target = SocketAddress(server);
    if (Win32::connect(probe.Get(), Any(&target), sizeof target) != 0) return false;
    Win32::sockaddr_in4 name = {};
    int length = sizeof name;
    if (Win32::getsockname(probe.Get(), Any(&name), &length) != 0) return false;
    *ipv4 = NetworkOrder(name.sin_addr);
    return true;
}

}  // namespace

bool WinsockSipSystem::Open(unsigned long localPort, const T38Address& server, unsigned long* error) {
    *error = 0;
    if (!m_winsock.IsStarted()) {
        *error = static_cast<unsigned long>(Win32::WSAGetLastError());
        return false;
    }
    m_socket.Reset(Win32::socket(Win32::AF_INET_FAMILY, Win32::SOCK_DGRAM_TYPE, Win32::IPPROTO_UDP_PROTOCOL));
    T38Address any;
    any.port = static_cast<unsigned short>(localPort);
    const Win32::sockaddr_in4 bound = SocketAddress(any);
    Win32::sockaddr_in4 name = {};
    int length = sizeof name;
    if (!m_socket.IsValid() || Win32::bind(m_socket.Get(), Any(&bound), sizeof bound) != 0 ||
        Win32::getsockname(m_socket.Get(), Any(&name), &length) != 0) {
        *error = static_cast<unsigned long>(Win32::WSAGetLastError());
        m_socket.Reset();
        return false;
    }
    m_local.port = NetworkOrder(name.sin_port);
    if (!RouteAddress(server, &m_local.ipv4)) {
        *error = static_cast<unsigned long>(Win32::WSAGetLastError());
        m_socket.Reset();
        return false;
    }
    return true;
}

bool WinsockSipSystem::SendTo(const T38Address& to, const char* bytes, unsigned long length) {
    const Win32::sockaddr_in4 target = SocketAddress(to);
    return Win32::sendto(m_socket.Get(), bytes, static_cast<int>(length), 0, Any(&target), sizeof target) ==
           static_cast<int>(length);
}

long WinsockSipSystem::ReceiveFrom(unsigned char* buffer, unsigned long capacity, T38Address* from,
                                   unsigned long waitMs) {
    Win32::fd_set readable = {};
    readable.fd_count = 1;
    readable.fd_array[0] = m_socket.Get();
    const Win32::timeval wait = {static_cast<long>(waitMs / 1000), static_cast<long>((waitMs % 1000) * 1000)};
    const int ready = Win32::select(0, &readable, nullptr, nullptr, &wait);
    if (ready < 0) return -1;
    if (ready == 0) return 0;
    Win32::sockaddr_in4 source = {};
    int sourceLength = sizeof source;
    const int got = Win32::recvfrom(m_socket.Get(), reinterpret_cast<char*>(buffer), static_cast<int>(capacity), 0,
                                    Any(&source), &sourceLength);
    if (got < 0) {
        // An ICMP port unreachable of an earlier datagram, or a datagram longer than
        // capacity: that datagram is lost, the socket goes on.
        return 0;
    }
    *from = AddressOf(source);
    return got;
}

bool WinsockSipSystem::Resolve(Text host, T38Address* address) {
    if (ParseIpv4(host, address)) return true;
    wchar_t wide[kMaxResolvedHost];
    if (host.Empty() || host.length >= kMaxResolvedHost) return false;
    for (unsigned long i = 0; i < host.length; ++i) {
        if (static_cast<unsigned char>(host[i]) >= 0x80) return false;
        wide[i] = static_cast<wchar_t>(host[i]);
    }
    wide[host.length] = 0;
    Win32::ADDRINFOW hints = {};
    hints.ai_family = Win32::AF_INET_FAMILY;
    hints.ai_socktype = Win32::SOCK_DGRAM_TYPE;
    ResolvedAddresses addresses;
    if (Win32::GetAddrInfoW(wide, nullptr, &hints, addresses.Put()) != 0 || !addresses.First()) return false;
    const Win32::sockaddr_in4* first = reinterpret_cast<const Win32::sockaddr_in4*>(addresses.First()->ai_addr);
    address->ipv4 = NetworkOrder(first->sin_addr);
    address->port = 0;
    return true;
}

unsigned long WinsockSipSystem::NowMs() { return Win32::GetTickCount(); }

unsigned long WinsockSipSystem::Random() {
    // MD5 over what differs between calls, processes and machines: the clock, the thread,
    // this object's address and a count. Tags, branches and client nonces need to be
    // unique and not guessed ahead; they protect nothing once sent.
    struct {
        unsigned long tick, thread, count;
        const void* self;
        unsigned char previous[kMd5Size];
    } seed = {Win32::GetTickCount(), Win32::GetCurrentThreadId(), ++m_randomCount, this, {}};
    for (unsigned long i = 0; i < kMd5Size; ++i) seed.previous[i] = m_randomState[i];
    Md5 md5;
    md5.Update(&seed, sizeof seed);
    md5.Finish(m_randomState);
    return static_cast<unsigned long>(m_randomState[0]) | static_cast<unsigned long>(m_randomState[1]) << 8 |
           static_cast<unsigned long>(m_randomState[2]) << 16 | static_cast<unsigned long>(m_randomState[3]) << 24;
}

}  // namespace Sip
}  // namespace Devices
