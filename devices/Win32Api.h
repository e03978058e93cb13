// The few Win32, Winsock and COM declarations of the code built freestanding in the
// Microsoft ABI (clang, no CRT, no SDK headers): the reference device library, and the
// device and monitor doubles of tests/doubles, which include it from here. The system
// functions and structures they need are declared once, with their layouts pinned by
// static_assert.
#pragma once

namespace Win32 {

typedef unsigned long DWORD;
typedef unsigned long ULONG;
typedef unsigned short WORD;
typedef unsigned char BYTE;
typedef int BOOL;
typedef long HRESULT;
typedef void* HANDLE;
typedef unsigned int SOCKET;
typedef unsigned int SIZE_T;
typedef wchar_t* BSTR;

// NOLINTNEXTLINE(misc-misplaced-const): the handle value is the constant, as INVALID_HANDLE_VALUE is
const HANDLE INVALID_HANDLE = reinterpret_cast<HANDLE>(-1);
const SOCKET INVALID_SOCKET_VALUE = ~0u;
const int SOCKET_ERROR_RESULT = -1;
const DWORD INFINITE_WAIT = 0xFFFFFFFFu;

// Error codes and results.
const HRESULT S_OK_RESULT = 0;
const HRESULT S_FALSE_RESULT = 1;
const HRESULT E_NOTIMPL_RESULT = static_cast<HRESULT>(0x80004001);
const HRESULT E_NOINTERFACE_RESULT = static_cast<HRESULT>(0x80004002);
const HRESULT E_POINTER_RESULT = static_cast<HRESULT>(0x80004003);
const HRESULT E_FAIL_RESULT = static_cast<HRESULT>(0x80004005);
const HRESULT E_OUTOFMEMORY_RESULT = static_cast<HRESULT>(0x8007000E);
const HRESULT E_INVALIDARG_RESULT = static_cast<HRESULT>(0x80070057);
const HRESULT CLASS_E_NOAGGREGATION_RESULT = static_cast<HRESULT>(0x80040110);
const HRESULT CLASS_E_CLASSNOTAVAILABLE_RESULT = static_cast<HRESULT>(0x80040111);
const DWORD ERROR_ACCESS_DENIED_CODE = 5;
const DWORD ERROR_INVALID_DATA_CODE = 13;
const DWORD ERROR_NOT_SUPPORTED_CODE = 50;
const DWORD ERROR_INSUFFICIENT_BUFFER_CODE = 122;
const DWORD ERROR_SHARING_VIOLATION_CODE = 32;
const DWORD ERROR_ALREADY_EXISTS_CODE = 183;
const DWORD ERROR_TIMEOUT_CODE = 1460;
const DWORD ERROR_GRACEFUL_DISCONNECT_CODE = 1226;
const DWORD ERROR_NOT_CONNECTED_CODE = 2250;
const int WSAEWOULDBLOCK_CODE = 10035;
const int WSAEINPROGRESS_CODE = 10036;
const int WSAETIMEDOUT_CODE = 10060;

const DWORD FACILITY_WIN32_FAILURE = 0x80070000u;

inline HRESULT HresultFromWin32(DWORD code) {
    return code == 0 ? S_OK_RESULT : static_cast<HRESULT>((code & 0xFFFFu) | FACILITY_WIN32_FAILURE);
}

// Memory, threads and locks.
const DWORD HEAP_ZERO_MEMORY_FLAG = 0x00000008;

struct CRITICAL_SECTION {
    void* DebugInfo;
    long LockCount;
    long RecursionCount;
    HANDLE OwningThread;
    HANDLE LockSemaphore;
    SIZE_T SpinCount;
};
static_assert(sizeof(CRITICAL_SECTION) == 24, "CRITICAL_SECTION layout");

// COM.
struct GUID {
    unsigned long Data1;
    unsigned short Data2;
    unsigned short Data3;
    unsigned char Data4[8];
};
static_assert(sizeof(GUID) == 16, "GUID layout");

// Files and serial ports.
const DWORD GENERIC_READ_ACCESS = 0x80000000u;
const DWORD GENERIC_WRITE_ACCESS = 0x40000000u;
const DWORD OPEN_EXISTING_DISPOSITION = 3;
const DWORD CREATE_ALWAYS_DISPOSITION = 2;
const DWORD FILE_SHARE_READ_MODE = 1;
const DWORD FILE_ATTRIBUTE_NORMAL_FLAG = 0x80;
const DWORD PURGE_RXCLEAR_FLAG = 0x0008;
const BYTE NOPARITY_VALUE = 0;
const BYTE ONESTOPBIT_VALUE = 0;
const DWORD DTR_CONTROL_ENABLE_VALUE = 1;
const DWORD RTS_CONTROL_ENABLE_VALUE = 1;
const DWORD RTS_CONTROL_HANDSHAKE_VALUE = 2;
const DWORD MAXDWORD_VALUE = 0xFFFFFFFFu;

struct DCB {
    DWORD DCBlength;
    DWORD BaudRate;
    DWORD fBinary : 1;
    DWORD fParity : 1;
    DWORD fOutxCtsFlow : 1;
    DWORD fOutxDsrFlow : 1;
    DWORD fDtrControl : 2;
    DWORD fDsrSensitivity : 1;
    DWORD fTXContinueOnXoff : 1;
    DWORD fOutX : 1;
    DWORD fInX : 1;
    DWORD fErrorChar : 1;
    DWORD fNull : 1;
    DWORD fRtsControl : 2;
    DWORD fAbortOnError : 1;
    DWORD fDummy2 : 17;
    WORD wReserved;
    WORD XonLim;
    WORD XoffLim;
    BYTE ByteSize;
    BYTE Parity;
    BYTE StopBits;
    char XonChar;
    char XoffChar;
    char ErrorChar;
    char EofChar;
    char EvtChar;
    WORD wReserved1;
};
static_assert(sizeof(DCB) == 28, "DCB layout");
static_assert(__builtin_offsetof(DCB, wReserved) == 12, "DCB layout");
static_assert(__builtin_offsetof(DCB, ByteSize) == 18, "DCB layout");

struct COMMTIMEOUTS {
    DWORD ReadIntervalTimeout;
    DWORD ReadTotalTimeoutMultiplier;
    DWORD ReadTotalTimeoutConstant;
    DWORD WriteTotalTimeoutMultiplier;
    DWORD WriteTotalTimeoutConstant;
};
static_assert(sizeof(COMMTIMEOUTS) == 20, "COMMTIMEOUTS layout");

struct COMSTAT {
    DWORD flags;
    DWORD cbInQue;
    DWORD cbOutQue;
};
static_assert(sizeof(COMSTAT) == 12, "COMSTAT layout");

// Winsock.
const WORD WINSOCK_VERSION_2_2 = 0x0202;
const int AF_UNSPEC_FAMILY = 0;
const int SOCK_STREAM_TYPE = 1;
const int IPPROTO_TCP_PROTOCOL = 6;
const int TCP_NODELAY_OPTION = 1;
const int SOL_SOCKET_LEVEL = 0xFFFF;
const int SO_ERROR_OPTION = 0x1007;
const long FIONREAD_COMMAND = 0x4004667F;
const long FIONBIO_COMMAND = static_cast<long>(0x8004667Eu);
const int FD_SETSIZE_VALUE = 64;
const int AF_INET_FAMILY = 2;
const int SOCK_DGRAM_TYPE = 2;
const int IPPROTO_UDP_PROTOCOL = 17;
const int SO_RCVBUF_OPTION = 0x1002;
const int WSAECONNRESET_CODE = 10054;

struct WSADATA {
    WORD wVersion;
    WORD wHighVersion;
    char szDescription[257];
    char szSystemStatus[129];
    unsigned short iMaxSockets;
    unsigned short iMaxUdpDg;
    char* lpVendorInfo;
};
static_assert(sizeof(WSADATA) == 400, "WSADATA layout");

struct sockaddr_any;

// An IPv4 socket address; port and address in network byte order.
struct sockaddr_in4 {
    short sin_family;
    unsigned short sin_port;
    unsigned long sin_addr;
    char sin_zero[8];
};
static_assert(sizeof(sockaddr_in4) == 16, "sockaddr_in layout");

struct ADDRINFOW {
    int ai_flags;
    int ai_family;
    int ai_socktype;
    int ai_protocol;
    SIZE_T ai_addrlen;
    wchar_t* ai_canonname;
    sockaddr_any* ai_addr;
    ADDRINFOW* ai_next;
};
static_assert(sizeof(ADDRINFOW) == 32, "ADDRINFOW layout");

struct fd_set {
    unsigned int fd_count;
    SOCKET fd_array[FD_SETSIZE_VALUE];
};
static_assert(sizeof(fd_set) == 260, "fd_set layout");

struct timeval {
    long tv_sec;
    long tv_usec;
};

extern "C" {
// kernel32
__declspec(dllimport) HANDLE __stdcall GetProcessHeap();
__declspec(dllimport) void* __stdcall HeapAlloc(HANDLE heap, DWORD flags, SIZE_T bytes);
__declspec(dllimport) BOOL __stdcall HeapFree(HANDLE heap, DWORD flags, void* memory);
__declspec(dllimport) DWORD __stdcall GetLastError();
__declspec(dllimport) void __stdcall SetLastError(DWORD code);
__declspec(dllimport) long __stdcall InterlockedIncrement(long volatile* value);
__declspec(dllimport) long __stdcall InterlockedDecrement(long volatile* value);
__declspec(dllimport) DWORD __stdcall GetCurrentThreadId();
__declspec(dllimport) void __stdcall RaiseException(DWORD code, DWORD flags, DWORD count, const ULONG* arguments);
__declspec(dllimport) void __stdcall InitializeCriticalSection(CRITICAL_SECTION* section);
__declspec(dllimport) void __stdcall DeleteCriticalSection(CRITICAL_SECTION* section);
__declspec(dllimport) void __stdcall EnterCriticalSection(CRITICAL_SECTION* section);
__declspec(dllimport) void __stdcall LeaveCriticalSection(CRITICAL_SECTION* section);
__declspec(dllimport) HANDLE __stdcall CreateFileW(const wchar_t* name, DWORD access, DWORD share, void* security,
                                                   DWORD disposition, DWORD flags, HANDLE templateFile);
__declspec(dllimport) BOOL __stdcall CloseHandle(HANDLE handle);
__declspec(dllimport) HANDLE __stdcall CreateMutexW(void* security, BOOL initialOwner, const wchar_t* name);
__declspec(dllimport) BOOL __stdcall ReadFile(HANDLE file, void* buffer, DWORD toRead, DWORD* read, void* overlapped);
__declspec(dllimport) BOOL
    __stdcall WriteFile(HANDLE file, const void* buffer, DWORD toWrite, DWORD* written, void* overlapped);
__declspec(dllimport) BOOL __stdcall GetCommState(HANDLE file, DCB* dcb);
__declspec(dllimport) BOOL __stdcall SetCommState(HANDLE file, DCB* dcb);
__declspec(dllimport) BOOL __stdcall SetCommTimeouts(HANDLE file, COMMTIMEOUTS* timeouts);
__declspec(dllimport) BOOL __stdcall ClearCommError(HANDLE file, DWORD* errors, COMSTAT* status);
__declspec(dllimport) BOOL __stdcall PurgeComm(HANDLE file, DWORD flags);
__declspec(dllimport) void __stdcall Sleep(DWORD milliseconds);
__declspec(dllimport) DWORD __stdcall GetTickCount();
__declspec(dllimport) BOOL __stdcall QueryPerformanceCounter(long long* count);
__declspec(dllimport) BOOL __stdcall QueryPerformanceFrequency(long long* frequency);

// oleaut32
__declspec(dllimport) unsigned int __stdcall SysStringLen(BSTR text);

// ws2_32
__declspec(dllimport) int __stdcall WSAStartup(WORD version, WSADATA* data);
__declspec(dllimport) int __stdcall WSACleanup();
__declspec(dllimport) int __stdcall WSAGetLastError();
__declspec(dllimport) SOCKET __stdcall socket(int family, int type, int protocol);
__declspec(dllimport) int __stdcall connect(SOCKET s, const sockaddr_any* name, int length);
__declspec(dllimport) int __stdcall send(SOCKET s, const char* buffer, int length, int flags);
__declspec(dllimport) int __stdcall recv(SOCKET s, char* buffer, int length, int flags);
__declspec(dllimport) int __stdcall closesocket(SOCKET s);
__declspec(dllimport) int __stdcall bind(SOCKET s, const sockaddr_any* name, int length);
__declspec(dllimport) int __stdcall sendto(SOCKET s, const char* buffer, int length, int flags, const sockaddr_any* to,
                                           int toLength);
__declspec(dllimport) int __stdcall recvfrom(SOCKET s, char* buffer, int length, int flags, sockaddr_any* from,
                                             int* fromLength);
__declspec(dllimport) int __stdcall ioctlsocket(SOCKET s, long command, unsigned long* argument);
__declspec(dllimport) int __stdcall setsockopt(SOCKET s, int level, int name, const char* value, int length);
__declspec(dllimport) int __stdcall getsockopt(SOCKET s, int level, int name, char* value, int* length);
__declspec(dllimport) int __stdcall select(int ignored, fd_set* readable, fd_set* writable, fd_set* failed,
                                           const timeval* timeout);
__declspec(dllimport) int __stdcall GetAddrInfoW(const wchar_t* node, const wchar_t* service, const ADDRINFOW* hints,
                                                 ADDRINFOW** result);
__declspec(dllimport) void __stdcall FreeAddrInfoW(ADDRINFOW* info);
__declspec(dllimport) int __stdcall getsockname(SOCKET s, sockaddr_any* name, int* length);
}

}  // namespace Win32
