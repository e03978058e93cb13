// The test side of the device double: loads it by path (so trelwinfax32.dll's import of
// trelwin32.dll binds to it) and reads its journal.
#pragma once
#include <windows.h>

#include <string>
#include <vector>

#include "tests/doubles/device/DeviceDouble.h"
#include "utils/Handles.h"

namespace BulkTests {

class DeviceJournal {
public:
    DeviceJournal();  // loads bin\double\trelwin32.dll once per process

    void Reset() const { m_reset(); }
    void QueueResult(DeviceOp op, int result, unsigned selector = 0) const { m_queueResult(op, selector, result); }
    void SetPendingBytes(unsigned count) const { m_setPendingBytes(count); }
    void SetAlwaysData(bool on) const { m_setAlwaysData(on ? 1 : 0); }
    void SetQueryLastError(unsigned code) const { m_setQueryLastError(code); }
    int LiveObjects(DeviceObjectKind kind) const { return m_liveObjects(kind); }

    // Every call since the last reset, in order.
    std::vector<DeviceCall> Calls() const;
    // The calls from position `from` on.
    std::vector<DeviceCall> CallsFrom(size_t from) const;
    size_t CallCount() const { return m_callCount(); }
    // The port name an address was made with, as the double received it (it keeps the
    // first 255 characters), and its whole length.
    std::wstring PortName(unsigned addressId) const;
    unsigned PortNameLength(unsigned addressId) const;

private:
    DeviceResetFn m_reset;
    DeviceQueueResultFn m_queueResult;
    DeviceSetPendingBytesFn m_setPendingBytes;
    DeviceSetAlwaysDataFn m_setAlwaysData;
    DeviceSetQueryLastErrorFn m_setQueryLastError;
    DeviceCallCountFn m_callCount;
    DeviceGetCallFn m_getCall;
    DevicePortNameFn m_portName;
    DeviceLiveObjectsFn m_liveObjects;
};

// "CreateStream(1)", "Dispose(stream)", ...: one short text per call, so sequences
// compare readably.
std::string Describe(const DeviceCall& call);
std::vector<std::string> Describe(const std::vector<DeviceCall>& calls);

// The first call of an operation, or null.
const DeviceCall* FindCall(const std::vector<DeviceCall>& calls, DeviceOp op);
const DeviceCall* FindCall(std::vector<DeviceCall>&& calls, DeviceOp op) = delete;  // would dangle

}  // namespace BulkTests
