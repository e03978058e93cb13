// Owners of a device handle and of a socket. The product's utils/Handles.h needs the
// Windows SDK headers, which this freestanding Microsoft-ABI library does not use.
#pragma once
#include "Win32Api.h"

namespace Devices {

// Traits give the owned type, its invalid value and how it is closed.
template <typename Traits>
class Owned {
    typedef typename Traits::Type T;

public:
    Owned() = default;
    Owned(const Owned&) = delete;
    Owned& operator=(const Owned&) = delete;
    ~Owned() { Reset(); }

    T Get() const { return m_value; }
    bool IsValid() const { return m_value != Traits::Invalid(); }
    void Reset(T value = Traits::Invalid()) {
        T old = m_value;
        m_value = value;
        if (old != Traits::Invalid()) Traits::Close(old);
    }

private:
    T m_value = Traits::Invalid();
};

struct FileTraits {
    typedef Win32::HANDLE Type;
    static Type Invalid() { return Win32::INVALID_HANDLE; }
    static void Close(Type handle) { Win32::CloseHandle(handle); }
};
struct SocketTraits {
    typedef Win32::SOCKET Type;
    static Type Invalid() { return Win32::INVALID_SOCKET_VALUE; }
    static void Close(Type s) { Win32::closesocket(s); }
};

typedef Owned<FileTraits> OwnedFile;
typedef Owned<SocketTraits> OwnedSocket;

// Winsock is started per user of it and cleaned up by the same user (the calls count).
class WinsockSession {
public:
    WinsockSession() {
        Win32::WSADATA data;
        m_started = Win32::WSAStartup(Win32::WINSOCK_VERSION_2_2, &data) == 0;
    }
    WinsockSession(const WinsockSession&) = delete;
    WinsockSession& operator=(const WinsockSession&) = delete;
    ~WinsockSession() {
        if (m_started) Win32::WSACleanup();
    }
    bool IsStarted() const { return m_started; }

private:
    bool m_started = false;
};

// A resolved host list, freed with FreeAddrInfoW.
class ResolvedAddresses {
public:
    ResolvedAddresses() = default;
    ResolvedAddresses(const ResolvedAddresses&) = delete;
    ResolvedAddresses& operator=(const ResolvedAddresses&) = delete;
    ~ResolvedAddresses() {
        if (m_list) Win32::FreeAddrInfoW(m_list);
    }
    Win32::ADDRINFOW** Put() { return &m_list; }
    const Win32::ADDRINFOW* First() const { return m_list; }

private:
    Win32::ADDRINFOW* m_list = nullptr;
};

}  // namespace Devices
