#include "T38Stream.h"

#include "../sip/SipLine.h"

namespace Devices {

using Kavrel::HRESULT_T;

namespace {

const int kReceiveBufferBytes = 4 * 1024 * 1024;  // unpaced peers send in bursts
const unsigned long kPollSliceMs = 20;            // the longest a wait goes without the modem's clock
// A packet that starts or ends a signal goes this often (T.38 clause 9.1): nothing follows it
// soon that could bring it again as a secondary.
const unsigned kSignalEdgeCopies = 3;

bool StartsOrEndsSignal(const IfpPacket& packet) {
    if (packet.isIndicator) return true;
    for (unsigned i = 0; i < packet.fieldCount; ++i) {
        const IfpFieldType type = packet.fields[i].type;
        if (type == IfpFieldType::HdlcSigEnd || type == IfpFieldType::HdlcFcsOkSigEnd ||
            type == IfpFieldType::HdlcFcsBadSigEnd || type == IfpFieldType::T4NonEcmSigEnd) {
            return true;
        }
    }
    return false;
}

HRESULT_T SocketErrorResult() {
    const int code = Win32::WSAGetLastError();
    return code ? Win32::HresultFromWin32(static_cast<Win32::DWORD>(code)) : Win32::E_FAIL_RESULT;
}

unsigned short NetworkShort(unsigned short value) { return static_cast<unsigned short>((value >> 8) | (value << 8)); }

unsigned long NetworkLong(unsigned long value) {
    return (value >> 24) | ((value >> 8) & 0xFF00u) | ((value << 8) & 0xFF0000u) | (value << 24);
}

Win32::sockaddr_in4 SocketAddress(const T38Address& address) {
    Win32::sockaddr_in4 socketAddress = {};
    socketAddress.sin_family = static_cast<short>(Win32::AF_INET_FAMILY);
    socketAddress.sin_port = NetworkShort(address.port);
    socketAddress.sin_addr = NetworkLong(address.ipv4);
    return socketAddress;
}

// The first IPv4 address of host.
HRESULT_T ResolvePeer(const PortTarget& target, T38Address& peer) {
    Win32::ADDRINFOW hints = {};
    hints.ai_family = Win32::AF_INET_FAMILY;
    hints.ai_socktype = Win32::SOCK_DGRAM_TYPE;
    hints.ai_protocol = Win32::IPPROTO_UDP_PROTOCOL;
    ResolvedAddresses addresses;
    const int resolved = Win32::GetAddrInfoW(target.host, target.service, &hints, addresses.Put());
    if (resolved != 0) return Win32::HresultFromWin32(static_cast<Win32::DWORD>(resolved));
    if (!addresses.First() || !addresses.First()->ai_addr) return Win32::E_FAIL_RESULT;
    const Win32::sockaddr_in4* found = reinterpret_cast<const Win32::sockaddr_in4*>(addresses.First()->ai_addr);
    peer.ipv4 = NetworkLong(found->sin_addr);
    peer.port = NetworkShort(found->sin_port);
    return Win32::S_OK_RESULT;
}

bool WaitReadable(Win32::SOCKET s, unsigned long ms) {
    Win32::fd_set ready = {};
    ready.fd_count = 1;
    ready.fd_array[0] = s;
    const Win32::timeval wait = {static_cast<long>(ms / 1000), static_cast<long>((ms % 1000) * 1000)};
    return Win32::select(0, &ready, nullptr, nullptr, &wait) > 0;
}

}  // namespace

T38Stream::~T38Stream() { ReleaseModem(); }

void T38Stream::ReleaseModem() {
    delete m_modem;
    m_modem = nullptr;
    delete m_call;
    m_call = nullptr;
    m_fixedPeer = nullptr;
}

HRESULT_T T38Stream::OpenDevice() {
    if (!m_winsock.IsStarted()) return Win32::E_FAIL_RESULT;
    ReleaseModem();
    m_receiver.Reset();
    m_historyCount = 0;
    T31Options options;
    options.settings.version = static_cast<unsigned>(Target().t38Version);
    options.settings.redundancyCount = static_cast<unsigned>(Target().redundancy);
    options.paced = Target().paced != 0;
    const HRESULT_T result = OpenCallControl(&options.localPort);
    if (result != Win32::S_OK_RESULT) {
        ReleaseModem();
        return result;
    }
    m_modem = new HeapModem(*this, *m_call, options);
    if (!m_modem) {
        ReleaseModem();
        return Win32::E_OUTOFMEMORY_RESULT;
    }
    if (Target().capturePath[0] != 0 && !m_capture.Start(Target().capturePath, options.settings.version)) {
        const Win32::DWORD code = Win32::GetLastError();
        ReleaseModem();
        return Win32::HresultFromWin32(code);
    }
    return Win32::S_OK_RESULT;
}

HRESULT_T T38Stream::OpenCallControl(unsigned short* localPort) {
    if (Target().kind == PortKind::T38Sip) {
        HRESULT_T result = Bind(Target().mediaPort, localPort);
        if (result == Win32::S_OK_RESULT) m_call = Sip::SipLine::Open(Target(), &result);
        return result;
    }
    HRESULT_T result = ResolvePeer(Target(), m_peer);
    if (result == Win32::S_OK_RESULT) result = Bind(Target().localPort ? Target().localPort : m_peer.port, localPort);
    if (result != Win32::S_OK_RESULT) return result;
    m_fixedPeer = new FixedPeerCall(m_peer, static_cast<unsigned>(Target().t38Version));
    m_call = m_fixedPeer;
    return m_call ? Win32::S_OK_RESULT : Win32::E_OUTOFMEMORY_RESULT;
}

HRESULT_T T38Stream::Bind(unsigned long port, unsigned short* bound) {
    m_socket.Reset(Win32::socket(Win32::AF_INET_FAMILY, Win32::SOCK_DGRAM_TYPE, Win32::IPPROTO_UDP_PROTOCOL));
    if (!m_socket.IsValid()) return SocketErrorResult();
    unsigned long nonBlocking = 1;
    if (Win32::ioctlsocket(m_socket.Get(), Win32::FIONBIO_COMMAND, &nonBlocking) != 0) return SocketErrorResult();
    const int buffer = kReceiveBufferBytes;
    Win32::setsockopt(m_socket.Get(), Win32::SOL_SOCKET_LEVEL, Win32::SO_RCVBUF_OPTION,
                      reinterpret_cast<const char*>(&buffer), sizeof buffer);
    T38Address local;
    local.port = static_cast<unsigned short>(port);
    const Win32::sockaddr_in4 address = SocketAddress(local);
    if (Win32::bind(m_socket.Get(), reinterpret_cast<const Win32::sockaddr_any*>(&address), sizeof address) != 0) {
        return SocketErrorResult();
    }
    Win32::sockaddr_in4 name = {};
    int nameLength = sizeof name;
    if (Win32::getsockname(m_socket.Get(), reinterpret_cast<Win32::sockaddr_any*>(&name), &nameLength) != 0) {
        return SocketErrorResult();
    }
    *bound = NetworkShort(name.sin_port);
    return Win32::S_OK_RESULT;
}

void T38Stream::CloseDevice() {
    if (m_modem && m_modem->InCall()) {
        const unsigned char hangUp[] = "ATH\r";
        m_modem->FromApplication(hangUp, sizeof hangUp - 1, Win32::GetTickCount());
    }
    ReleaseModem();
    m_capture.Stop();
    m_socket.Reset();
}

void T38Stream::SendIfp(const IfpPacket& packet) {
    if (!m_modem) return;
    const T38Endpoint& media = m_modem->Media();
    if (media.remote.port == 0) return;
    unsigned char ifp[kMaxIfpOctets];
    const unsigned long length = EncodeIfp(packet, media.settings.version, ifp, sizeof ifp);
    if (length == 0) return;
    UdptlPacket datagram;
    datagram.sequence = m_nextSequence++;
    m_capture.Write(kT38RecordSent, datagram.sequence, 0, ifp, static_cast<unsigned short>(length));
    datagram.primary = {ifp, length};
    // The newest earlier packets first, as many as the count and the datagram allow.
    const unsigned wanted =
        Target().redundancy < m_historyCount ? static_cast<unsigned>(Target().redundancy) : m_historyCount;
    unsigned long size = length + 8;
    for (unsigned i = 0; i < wanted; ++i) {
        const unsigned slot = (datagram.sequence + kT38MaxRedundancy - 1 - i) % kT38MaxRedundancy;
        if (size + m_historyLength[slot] + 3 > kMaxUdptlDatagram) break;
        datagram.recovery[i] = {m_history[slot], m_historyLength[slot]};
        datagram.recoveryCount = i + 1;
        size += m_historyLength[slot] + 3;
    }
    unsigned char octets[kMaxUdptlDatagram];
    const unsigned long total = EncodeUdptl(datagram, octets, sizeof octets);
    const unsigned slot = datagram.sequence % kT38MaxRedundancy;
    for (unsigned long i = 0; i < length; ++i) m_history[slot][i] = ifp[i];
    m_historyLength[slot] = length;
    if (m_historyCount < kT38MaxRedundancy) ++m_historyCount;
    if (total == 0) return;
    const Win32::sockaddr_in4 to = SocketAddress(media.remote);
    const unsigned copies = StartsOrEndsSignal(packet) ? kSignalEdgeCopies : 1;
    for (unsigned i = 0; i < copies; ++i) {
        Win32::sendto(m_socket.Get(), reinterpret_cast<const char*>(octets), static_cast<int>(total), 0,
                      reinterpret_cast<const Win32::sockaddr_any*>(&to), sizeof to);
    }
}

void T38Stream::OnIfp(unsigned short sequence, const unsigned char* ifp, unsigned long length, bool recovered) {
    m_capture.Write(kT38RecordReceived, sequence, recovered ? kT38RecordRecovered : 0, ifp,
                    static_cast<unsigned short>(length));
    IfpPacket packet;
    if (!DecodeIfp(ifp, length, m_modem->Media().settings.version, packet)) {
        ++m_badDatagrams;
        m_modem->LineLost();
        return;
    }
    m_modem->FromLine(packet, Win32::GetTickCount());
}

void T38Stream::OnLost(unsigned short sequence, unsigned long count) {
    m_capture.Write(kT38RecordLost, sequence, 0, nullptr, static_cast<unsigned short>(count));
    m_modem->LineLost();
}

void T38Stream::ReceiveWaiting() {
    unsigned char octets[kMaxUdptlDatagram + 600];
    for (;;) {
        Win32::sockaddr_in4 from = {};
        int fromLength = sizeof from;
        const int got = Win32::recvfrom(m_socket.Get(), reinterpret_cast<char*>(octets), sizeof octets, 0,
                                        reinterpret_cast<Win32::sockaddr_any*>(&from), &fromLength);
        if (got < 0) {
            // A port-unreachable answer to an earlier send shows here on Windows; not the line's end.
            if (Win32::WSAGetLastError() == Win32::WSAECONNRESET_CODE) continue;
            return;
        }
        // A fixed peer, or the far end the call named; nothing else is the line.
        const T38Address& peer = m_fixedPeer ? m_peer : m_modem->Media().remote;
        if (peer.port == 0 || NetworkLong(from.sin_addr) != peer.ipv4 || NetworkShort(from.sin_port) != peer.port) {
            continue;
        }
        if (m_fixedPeer) m_fixedPeer->Heard();
        UdptlPacket datagram;
        if (!DecodeUdptl(octets, static_cast<unsigned long>(got), datagram)) {
            ++m_badDatagrams;
            continue;
        }
        m_receiver.Take(datagram, *this);
    }
}

void T38Stream::Pump(unsigned long waitMs) {
    ReceiveWaiting();
    const unsigned long due = m_modem->Tick(Win32::GetTickCount(), waitMs);
    if (due > 0 && m_modem->WaitingForApplication() == 0) {
        WaitReadable(m_socket.Get(), due < kPollSliceMs ? due : kPollSliceMs);
        ReceiveWaiting();
        m_modem->Tick(Win32::GetTickCount(), 0);
    }
}

void T38Stream::WaitForOutput(unsigned long timeoutMs) {
    const unsigned long start = Win32::GetTickCount();
    for (;;) {
        const unsigned long left = MillisecondsLeft(start, timeoutMs);
        Pump(left);
        if (m_modem->WaitingForApplication() > 0 || left == 0) return;
    }
}

HRESULT_T T38Stream::WriteDevice(const unsigned char* data, unsigned long length, unsigned long* written) {
    const unsigned long start = Win32::GetTickCount();
    unsigned long done = 0;
    while (done < length) {
        ReceiveWaiting();
        done += m_modem->FromApplication(data + done, length - done, Win32::GetTickCount());
        if (done == length) break;
        if (WriteTimeoutMs() != 0 && MillisecondsLeft(start, WriteTimeoutMs()) == 0) break;
        Pump(kPollSliceMs);
    }
    *written = done;
    return done > 0 || length == 0 ? Win32::S_OK_RESULT : Win32::HresultFromWin32(Win32::ERROR_TIMEOUT_CODE);
}

HRESULT_T T38Stream::ReadDevice(unsigned char* data, unsigned long capacity, unsigned long* received) {
    WaitForOutput(ReadTimeoutMs());
    *received = m_modem->ToApplication(data, capacity);
    return Win32::S_OK_RESULT;
}

unsigned long T38Stream::AvailableOnDevice() {
    WaitForOutput(ReadTimeoutMs());
    return m_modem->WaitingForApplication();
}

HRESULT_T T38Stream::DiscardInput() {
    Pump(0);
    unsigned char sink[256];
    while (m_modem->ToApplication(sink, sizeof sink) > 0) {
    }
    return Win32::S_OK_RESULT;
}

}  // namespace Devices
