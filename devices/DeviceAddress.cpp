#include "DeviceAddress.h"

#include "LoopStream.h"
#include "OwnedHandles.h"
#include "Rfc2217Stream.h"
#include "SerialStream.h"
#include "TcpStream.h"
#include "t38/T38Stream.h"

namespace Devices {

using Kavrel::HRESULT_T;

namespace {

DeviceStream* MakeStream(const PortTarget& target, unsigned long selector) {
    switch (target.kind) {
        case PortKind::Loop: return new LoopStream(target, selector);
        case PortKind::Serial: return new SerialStream(target, selector);
        case PortKind::Tcp: return new TcpStream(target, selector);
        case PortKind::Rfc2217: return new Rfc2217Stream(target, selector);
        case PortKind::T38Udp:
        case PortKind::T38Sip: return new T38Stream(target, selector);
    }
    return nullptr;
}

// The device family has no notifiers, web service or management sessions.
template <typename T>
HRESULT_T NotProvided(T** out) {
    if (!out) return Win32::E_POINTER_RESULT;
    *out = nullptr;
    return Win32::E_NOTIMPL_RESULT;
}

HRESULT_T ResolveSerial(const PortTarget& target) {
    OwnedFile port;
    port.Reset(Win32::CreateFileW(target.devicePath, Win32::GENERIC_READ_ACCESS | Win32::GENERIC_WRITE_ACCESS, 0,
                                  nullptr, Win32::OPEN_EXISTING_DISPOSITION, Win32::FILE_ATTRIBUTE_NORMAL_FLAG,
                                  nullptr));
    if (port.IsValid()) return Win32::S_OK_RESULT;
    Win32::DWORD code = Win32::GetLastError();
    bool busy = code == Win32::ERROR_ACCESS_DENIED_CODE || code == Win32::ERROR_SHARING_VIOLATION_CODE;
    return busy ? Win32::S_OK_RESULT : Win32::HresultFromWin32(code);
}

HRESULT_T ResolveTcp(const PortTarget& target) {
    WinsockSession winsock;
    if (!winsock.IsStarted()) return Win32::E_FAIL_RESULT;
    Win32::ADDRINFOW hints = {};
    hints.ai_socktype = Win32::SOCK_STREAM_TYPE;
    hints.ai_protocol = Win32::IPPROTO_TCP_PROTOCOL;
    ResolvedAddresses addresses;
    int code = Win32::GetAddrInfoW(target.host, target.service, &hints, addresses.Put());
    return Win32::HresultFromWin32(static_cast<Win32::DWORD>(code));
}

}  // namespace

DeviceAddress::DeviceAddress(const PortTarget& target) : DeviceObject<Kavrel::Address>(target) {}

DeviceAddress::~DeviceAddress() {}

HRESULT_T DeviceAddress::GetPortName(wchar_t* buffer, unsigned long capacity) {
    return CopyDescription(Target().name, buffer, capacity);
}

HRESULT_T DeviceAddress::CreateStream(unsigned long selector, Kavrel::Stream** stream) {
    if (!stream) return Win32::E_POINTER_RESULT;
    *stream = nullptr;
    if (selector != kSelectorPrimary && selector != kSelectorPlain) return Win32::E_INVALIDARG_RESULT;
    DeviceStream* made = MakeStream(Target(), selector);
    if (!made) return Win32::E_OUTOFMEMORY_RESULT;
    *stream = made;
    return Win32::S_OK_RESULT;
}

HRESULT_T DeviceAddress::CreateNotifier(Kavrel::Notifier** notifier) { return NotProvided(notifier); }
HRESULT_T DeviceAddress::CreateHTTPRequest(Kavrel::HTTPRequest** request) { return NotProvided(request); }
HRESULT_T DeviceAddress::CreateMIBConnection(Kavrel::MIBConnection** connection) { return NotProvided(connection); }

bool DeviceAddress::IsReachable() { return Resolve() == Win32::S_OK_RESULT; }

HRESULT_T DeviceAddress::Resolve() {
    switch (Target().kind) {
        case PortKind::Loop: return Win32::S_OK_RESULT;
        case PortKind::Serial: return ResolveSerial(Target());
        case PortKind::Tcp:
        case PortKind::Rfc2217:
        case PortKind::T38Udp:
        case PortKind::T38Sip: return ResolveTcp(Target());
    }
    return Win32::E_FAIL_RESULT;
}

}  // namespace Devices
