// The part every stream of this library shares: ids, the three time-outs, argument
// checks, opening on first use, and the end through Dispose. The concrete devices
// (loop, serial, TCP) supply the device operations.
//
// Selectors of Address::CreateStream:
//   0  the primary stream: serial ports use RTS/CTS hardware flow control, TCP sends
//      each write at once (Nagle's algorithm off)
//   1  the plain stream: serial ports use no flow control (three-wire cables), TCP
//      leaves Nagle's algorithm on
// Time-outs, in milliseconds:
//   A  write: how long a Write may wait for the device to take bytes (0: no limit);
//      a Write that gets nothing out in that time fails with ERROR_TIMEOUT
//   B  read: how long a Read, and QueryAvailable, wait for the first byte when none is
//      waiting (0: do not wait); a Read that times out succeeds with 0 bytes
//   C  connect: how long Open may take to connect (TCP) or to get a busy serial port
//      (0: no limit)
#pragma once
#include "DeviceObject.h"

namespace Devices {

const unsigned long kSelectorPrimary = 0;
const unsigned long kSelectorPlain = 1;

const unsigned long kDefaultWriteTimeoutMs = 18000;
const unsigned long kDefaultReadTimeoutMs = 1000;
const unsigned long kDefaultConnectTimeoutMs = 3000;

class DeviceStream : public DeviceObject<Kavrel::Stream> {
public:
    // Kavrel::Stream
    Kavrel::HRESULT_T Open() override;
    Kavrel::HRESULT_T Write(const void* buffer, unsigned long length, unsigned long* written) override;
    unsigned long QueryAvailable() override;
    Kavrel::HRESULT_T Read(void* buffer, unsigned long capacity, unsigned long* received) override;
    Kavrel::HRESULT_T Close() override;
    Kavrel::HRESULT_T Flush() override;
    unsigned long GetTimeoutA() override;
    Kavrel::HRESULT_T SetTimeoutA(unsigned long value) override;
    unsigned long GetTimeoutB() override;
    Kavrel::HRESULT_T SetTimeoutB(unsigned long value) override;
    unsigned long GetTimeoutC() override;
    Kavrel::HRESULT_T SetTimeoutC(unsigned long value) override;

protected:
    DeviceStream(const PortTarget& target, unsigned long selector);
    ~DeviceStream() override;

    // Device operations; called only with valid arguments, the last four only while open.
    virtual Kavrel::HRESULT_T OpenDevice() = 0;
    virtual void CloseDevice() = 0;
    virtual Kavrel::HRESULT_T WriteDevice(const unsigned char* data, unsigned long length, unsigned long* written) = 0;
    virtual Kavrel::HRESULT_T ReadDevice(unsigned char* data, unsigned long capacity, unsigned long* received) = 0;
    // Bytes waiting; waits up to the read time-out for some when none are.
    virtual unsigned long AvailableOnDevice() = 0;
    virtual Kavrel::HRESULT_T DiscardInput() = 0;
    // Called after a time-out changed while the device is open.
    virtual void TimeoutsChanged() {}

    unsigned long Selector() const { return m_selector; }
    unsigned long WriteTimeoutMs() const { return m_writeTimeoutMs; }
    unsigned long ReadTimeoutMs() const { return m_readTimeoutMs; }
    unsigned long ConnectTimeoutMs() const { return m_connectTimeoutMs; }

private:
    // A stream that was never opened opens on first use (a caller may skip Open); after a
    // failed Open the operations report that failure until Open is called again, so a
    // dead peer costs one connect time-out, not one per operation.
    Kavrel::HRESULT_T EnsureOpen();
    Kavrel::HRESULT_T StoreTimeout(unsigned long* field, unsigned long value);

    unsigned long m_selector;
    unsigned long m_writeTimeoutMs = kDefaultWriteTimeoutMs;
    unsigned long m_readTimeoutMs = kDefaultReadTimeoutMs;
    unsigned long m_connectTimeoutMs = kDefaultConnectTimeoutMs;
    bool m_open = false;
    bool m_openTried = false;
    Kavrel::HRESULT_T m_openResult = 0;
};

// Milliseconds left until deadline on the tick count (0 once it has passed).
unsigned long MillisecondsLeft(unsigned long start, unsigned long timeoutMs);

}  // namespace Devices
