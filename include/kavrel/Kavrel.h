// The device-I/O interface classes as a Microsoft C++ compiler declares them.
//
// This header is for code built with an MSVC-ABI compiler (MSVC, clang-cl, clang
// --target=i686-pc-windows-msvc). Such code may derive from the classes and use the
// special members that trelwinfax32.dll exports; device objects themselves come from
// the device-I/O library trelwin32.dll (CreateAddressFromPortName).
//
// Positions of the virtual operations are part of the binary contract: never reorder.
// Every operation is pure here; the device-I/O library implements them.
#pragma once

#ifndef KAVREL_API
#  if defined(KAVREL_EXPORTS)
#    define KAVREL_API __declspec(dllexport)
#  elif defined(KAVREL_NO_IMPORT)
#    define KAVREL_API
#  else
#    define KAVREL_API __declspec(dllimport)
#  endif
#endif

#ifndef KAVREL_DEVICE_API
#  if defined(KAVREL_DEVICE_EXPORTS)
#    define KAVREL_DEVICE_API __declspec(dllexport)
#  else
#    define KAVREL_DEVICE_API __declspec(dllimport)
#  endif
#endif

namespace Kavrel {

// The interface's two types: HRESULT_T, a Windows HRESULT (0 success, anything else
// failure), and `unsigned long` (32 bits) for lengths, counts, selectors and time-outs.
// trelwinfax32's GCC side (bulk/io/KavrelAbi.h) calls them Kavrel::HResult and Kavrel::Count.
typedef long HRESULT_T;

class Stream;
class Notifier;
class HTTPRequest;
class HTTPResponse;
class MIBConnection;

// The virtual base of every object that the device-I/O library hands out.
// Objects end through Dispose, never through delete.
class IDisposable {
public:
    virtual HRESULT_T GetObjectId(unsigned long* id) = 0;                           // 0
    virtual HRESULT_T GetDescription(wchar_t* buffer, unsigned long capacity) = 0;  // 1
    virtual void Dispose() = 0;                                                     // 2
    virtual bool IsDisposed() = 0;                                                  // 3
protected:
    IDisposable() {}
    IDisposable(const IDisposable&) {}
    ~IDisposable() {}
    IDisposable& operator=(const IDisposable&) { return *this; }
};

// A device named by a port name; hands out streams.
class KAVREL_API Address : public virtual IDisposable {
public:
    Address();
    Address(const Address& other);
    Address& operator=(const Address& other);
protected:
    virtual ~Address();  // 0
public:
    virtual HRESULT_T GetPortName(wchar_t* buffer, unsigned long capacity) = 0;   // 1
    virtual HRESULT_T CreateStream(unsigned long selector, Stream** stream) = 0;  // 2
    virtual HRESULT_T CreateNotifier(Notifier** notifier) = 0;                    // 3
    virtual HRESULT_T CreateHTTPRequest(HTTPRequest** request) = 0;               // 4
    virtual HRESULT_T CreateMIBConnection(MIBConnection** connection) = 0;        // 5
    virtual bool IsReachable() = 0;                                               // 6
    virtual HRESULT_T Resolve() = 0;                                              // 7
protected:
    unsigned char m_state;
};

// A byte channel to the device.
class KAVREL_API Stream : public virtual IDisposable {
public:
    Stream();
    Stream(const Stream& other);
    virtual ~Stream();  // 0
    Stream& operator=(const Stream& other);

    virtual HRESULT_T Open() = 0;  // 1
    virtual HRESULT_T Write(const void* buffer, unsigned long length,
                            unsigned long* written) = 0;  // 2
    virtual unsigned long QueryAvailable() = 0;           // 3
    virtual HRESULT_T Read(void* buffer, unsigned long capacity,
                           unsigned long* received) = 0;     // 4
    virtual HRESULT_T Close() = 0;                           // 5
    virtual HRESULT_T Flush() = 0;                           // 6
    virtual unsigned long GetTimeoutA() = 0;                 // 7
    virtual HRESULT_T SetTimeoutA(unsigned long value) = 0;  // 8
    virtual unsigned long GetTimeoutB() = 0;                 // 9
    virtual HRESULT_T SetTimeoutB(unsigned long value) = 0;  // 10
    virtual unsigned long GetTimeoutC() = 0;                 // 11
    virtual HRESULT_T SetTimeoutC(unsigned long value) = 0;  // 12
};

// Device events (ring, carrier, ...).
class KAVREL_API Notifier : public virtual IDisposable {
public:
    Notifier();
    Notifier(const Notifier& other);
    virtual ~Notifier();  // 0
    Notifier& operator=(const Notifier& other);

    virtual HRESULT_T Subscribe(unsigned long eventMask) = 0;                         // 1
    virtual HRESULT_T Unsubscribe() = 0;                                              // 2
    virtual HRESULT_T WaitForEvent(unsigned long timeout, unsigned long* event) = 0;  // 3
    virtual HRESULT_T Signal(unsigned long event) = 0;                                // 4
    virtual unsigned long PendingEvents() = 0;                                        // 5
};

// A request to a device's built-in web service.
class KAVREL_API HTTPRequest : public virtual IDisposable {
public:
    HTTPRequest();
    HTTPRequest(const HTTPRequest& other);
    virtual ~HTTPRequest();  // 0
    HTTPRequest& operator=(const HTTPRequest& other);

    virtual HRESULT_T SetMethod(const wchar_t* method) = 0;                      // 1
    virtual HRESULT_T SetPath(const wchar_t* path) = 0;                          // 2
    virtual HRESULT_T SetHeader(const wchar_t* name, const wchar_t* value) = 0;  // 3
    virtual HRESULT_T SetBody(const void* body, unsigned long length) = 0;       // 4
    virtual HRESULT_T Send(HTTPResponse** response) = 0;                         // 5
    virtual HRESULT_T Cancel() = 0;                                              // 6
    virtual HRESULT_T SetTimeout(unsigned long milliseconds) = 0;                // 7
    virtual HRESULT_T GetState(unsigned long* state) = 0;                        // 8
};

// The answer to an HTTPRequest. It has no IDisposable part; it ends through Dispose.
class KAVREL_API HTTPResponse {
public:
    HTTPResponse();
    HTTPResponse(const HTTPResponse& other);
    virtual ~HTTPResponse();  // 0
    HTTPResponse& operator=(const HTTPResponse& other);

    virtual HRESULT_T GetStatusCode(unsigned long* status) = 0;  // 1
    virtual HRESULT_T GetHeader(const wchar_t* name, wchar_t* buffer,
                                unsigned long capacity) = 0;     // 2
    virtual HRESULT_T GetBodyLength(unsigned long* length) = 0;  // 3
    virtual HRESULT_T ReadBody(void* buffer, unsigned long capacity,
                               unsigned long* received) = 0;  // 4
    virtual void Dispose() = 0;                               // 5
};

// A management (MIB) session with the device.
class KAVREL_API MIBConnection : public virtual IDisposable {
public:
    MIBConnection();
    MIBConnection(const MIBConnection& other);
    virtual ~MIBConnection();  // 0
    MIBConnection& operator=(const MIBConnection& other);

    virtual HRESULT_T Connect() = 0;                                                           // 1
    virtual HRESULT_T Disconnect() = 0;                                                        // 2
    virtual HRESULT_T Get(const wchar_t* oid, wchar_t* value, unsigned long capacity) = 0;     // 3
    virtual HRESULT_T Set(const wchar_t* oid, const wchar_t* value) = 0;                       // 4
    virtual HRESULT_T GetNext(const wchar_t* oid, wchar_t* next, unsigned long capacity) = 0;  // 5
    virtual HRESULT_T Walk(const wchar_t* oid, unsigned long* count) = 0;                      // 6
};

}  // namespace Kavrel

// Exported by the device-I/O library trelwin32.dll.
extern "C" KAVREL_DEVICE_API Kavrel::Address* __cdecl CreateAddressFromPortName(const wchar_t* portName);
