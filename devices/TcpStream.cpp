#include "TcpStream.h"

namespace Devices {

using Kavrel::HRESULT_T;

namespace {

enum class Readiness { Ready, TimedOut, Failed };
enum class Direction { Read, Write };

const unsigned long kDiscardChunk = 512;
const unsigned long kMaxSocketChunk = 0x7FFFFFFF;  // send and recv take an int length

int SocketChunk(unsigned long length) { return static_cast<int>(length < kMaxSocketChunk ? length : kMaxSocketChunk); }

HRESULT_T SocketErrorResult() {
    int code = Win32::WSAGetLastError();
    return code ? Win32::HresultFromWin32(static_cast<Win32::DWORD>(code)) : Win32::E_FAIL_RESULT;
}

HRESULT_T PeerClosedResult() { return Win32::HresultFromWin32(Win32::ERROR_GRACEFUL_DISCONNECT_CODE); }

// Waits until the socket can be read or written; unlimited when limited is false.
Readiness WaitForSocket(Win32::SOCKET s, Direction direction, bool limited, unsigned long ms) {
    Win32::fd_set ready = {};
    ready.fd_count = 1;
    ready.fd_array[0] = s;
    Win32::fd_set failed = ready;
    Win32::timeval wait = {static_cast<long>(ms / 1000), static_cast<long>((ms % 1000) * 1000)};
    bool reading = direction == Direction::Read;
    int n =
        Win32::select(0, reading ? &ready : nullptr, reading ? nullptr : &ready, &failed, limited ? &wait : nullptr);
    if (n < 0) return Readiness::Failed;
    if (n == 0) return Readiness::TimedOut;
    return failed.fd_count > 0 ? Readiness::Failed : Readiness::Ready;
}

int PendingSocketError(Win32::SOCKET s) {
    int code = 0;
    int size = sizeof(code);
    if (Win32::getsockopt(s, Win32::SOL_SOCKET_LEVEL, Win32::SO_ERROR_OPTION, reinterpret_cast<char*>(&code), &size) !=
        0) {
        return Win32::WSAGetLastError();
    }
    return code;
}

}  // namespace

HRESULT_T TcpStream::OpenDevice() {
    if (!m_winsock.IsStarted()) return Win32::E_FAIL_RESULT;
    m_peerClosed = false;
    Win32::ADDRINFOW hints = {};
    hints.ai_family = Win32::AF_UNSPEC_FAMILY;
    hints.ai_socktype = Win32::SOCK_STREAM_TYPE;
    hints.ai_protocol = Win32::IPPROTO_TCP_PROTOCOL;
    ResolvedAddresses addresses;
    int resolved = Win32::GetAddrInfoW(Target().host, Target().service, &hints, addresses.Put());
    if (resolved != 0) return Win32::HresultFromWin32(static_cast<Win32::DWORD>(resolved));
    unsigned long start = Win32::GetTickCount();
    HRESULT_T result = Win32::HresultFromWin32(Win32::WSAETIMEDOUT_CODE);
    for (const Win32::ADDRINFOW* a = addresses.First(); a; a = a->ai_next) {
        result = ConnectWithin(*a, start);
        if (result == Win32::S_OK_RESULT) break;
    }
    return result;
}

// One address, within what is left of the connect time-out counted from start.
HRESULT_T TcpStream::ConnectWithin(const Win32::ADDRINFOW& address, unsigned long start) {
    m_socket.Reset(Win32::socket(address.ai_family, address.ai_socktype, address.ai_protocol));
    if (!m_socket.IsValid()) return SocketErrorResult();
    Win32::SOCKET s = m_socket.Get();
    unsigned long nonBlocking = 1;
    if (Win32::ioctlsocket(s, Win32::FIONBIO_COMMAND, &nonBlocking) != 0) return SocketErrorResult();
    if (Win32::connect(s, address.ai_addr, static_cast<int>(address.ai_addrlen)) != 0) {
        int code = Win32::WSAGetLastError();
        if (code != Win32::WSAEWOULDBLOCK_CODE && code != Win32::WSAEINPROGRESS_CODE) {
            m_socket.Reset();
            return Win32::HresultFromWin32(static_cast<Win32::DWORD>(code));
        }
        unsigned long limitMs = ConnectTimeoutMs();
        Readiness ready = WaitForSocket(s, Direction::Write, limitMs > 0, MillisecondsLeft(start, limitMs));
        int pending = ready == Readiness::TimedOut ? Win32::WSAETIMEDOUT_CODE : PendingSocketError(s);
        if (ready != Readiness::Ready || pending != 0) {
            m_socket.Reset();
            return Win32::HresultFromWin32(static_cast<Win32::DWORD>(pending ? pending : Win32::WSAETIMEDOUT_CODE));
        }
    }
    int noDelay = Selector() == kSelectorPrimary ? 1 : 0;
    Win32::setsockopt(s, Win32::IPPROTO_TCP_PROTOCOL, Win32::TCP_NODELAY_OPTION,
                      reinterpret_cast<const char*>(&noDelay), sizeof(noDelay));
    return Win32::S_OK_RESULT;
}

void TcpStream::CloseDevice() {
    m_socket.Reset();
    m_peerClosed = false;
}

// Sends until all is out or the write time-out has passed; a partial write succeeds.
HRESULT_T TcpStream::WriteDevice(const unsigned char* data, unsigned long length, unsigned long* written) {
    if (m_peerClosed) return PeerClosedResult();
    unsigned long start = Win32::GetTickCount();
    unsigned long limitMs = WriteTimeoutMs();
    unsigned long done = 0;
    HRESULT_T failure = Win32::HresultFromWin32(Win32::ERROR_TIMEOUT_CODE);
    while (done < length) {
        int n = Win32::send(m_socket.Get(), reinterpret_cast<const char*>(data + done), SocketChunk(length - done), 0);
        if (n > 0) {
            done += static_cast<unsigned long>(n);
            continue;
        }
        if (Win32::WSAGetLastError() != Win32::WSAEWOULDBLOCK_CODE) {
            failure = SocketErrorResult();
            break;
        }
        unsigned long left = MillisecondsLeft(start, limitMs);
        if (limitMs > 0 && left == 0) break;
        if (WaitForSocket(m_socket.Get(), Direction::Write, limitMs > 0, left) == Readiness::Failed) {
            failure = SocketErrorResult();
            break;
        }
    }
    *written = done;
    return done > 0 ? Win32::S_OK_RESULT : failure;
}

HRESULT_T TcpStream::ReadDevice(unsigned char* data, unsigned long capacity, unsigned long* received) {
    return ReceiveWithin(data, capacity, ReadTimeoutMs(), received);
}

HRESULT_T TcpStream::ReceiveWithin(unsigned char* data, unsigned long capacity, unsigned long waitMs,
                                   unsigned long* received) {
    *received = 0;
    if (m_peerClosed) return PeerClosedResult();
    Readiness ready = WaitForSocket(m_socket.Get(), Direction::Read, true, waitMs);
    if (ready == Readiness::TimedOut) return Win32::S_OK_RESULT;
    int n = Win32::recv(m_socket.Get(), reinterpret_cast<char*>(data), SocketChunk(capacity), 0);
    if (n > 0) {
        *received = static_cast<unsigned long>(n);
        return Win32::S_OK_RESULT;
    }
    if (n == 0) {
        m_peerClosed = true;
        return PeerClosedResult();
    }
    return Win32::WSAGetLastError() == Win32::WSAEWOULDBLOCK_CODE ? Win32::S_OK_RESULT : SocketErrorResult();
}

unsigned long TcpStream::BytesWaiting() {
    unsigned long bytes = 0;
    return Win32::ioctlsocket(m_socket.Get(), Win32::FIONREAD_COMMAND, &bytes) == 0 ? bytes : 0;
}

unsigned long TcpStream::AvailableOnDevice() {
    if (m_peerClosed) return 0;
    unsigned long bytes = BytesWaiting();
    if (bytes == 0 && ReadTimeoutMs() > 0 &&
        WaitForSocket(m_socket.Get(), Direction::Read, true, ReadTimeoutMs()) == Readiness::Ready) {
        bytes = BytesWaiting();
    }
    return bytes;
}

HRESULT_T TcpStream::DiscardInput() {
    if (m_peerClosed) return PeerClosedResult();
    char scratch[kDiscardChunk];
    for (unsigned long waiting = BytesWaiting(); waiting > 0; waiting = BytesWaiting()) {
        int want = static_cast<int>(waiting < kDiscardChunk ? waiting : kDiscardChunk);
        if (Win32::recv(m_socket.Get(), scratch, want, 0) <= 0) break;
    }
    return Win32::S_OK_RESULT;
}

}  // namespace Devices
