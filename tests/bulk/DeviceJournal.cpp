#include "tests/bulk/DeviceJournal.h"

#include <stdexcept>

#include "tests/doubles/device/DeviceDoubleClient.h"
#include "tests/support/ModuleExport.h"

namespace BulkTests {
namespace {

HMODULE DeviceDoubleOrThrow() {
    HMODULE module = DeviceDouble::LoadDeviceDouble();
    if (module == nullptr) throw std::runtime_error("device double bin\\double\\trelwin32.dll not found");
    return module;
}

template <typename Fn>
Fn Resolve(HMODULE module, const char* name) {
    return TrelwinTest::RequiredExport<Fn>(module, name, "device double");
}

const char* OpName(unsigned op) {
    switch (op) {
        case DEVICE_CREATE_ADDRESS: return "CreateAddress";
        case DEVICE_CREATE_STREAM: return "CreateStream";
        case DEVICE_OPEN: return "Open";
        case DEVICE_WRITE: return "Write";
        case DEVICE_READ: return "Read";
        case DEVICE_QUERY_AVAILABLE: return "QueryAvailable";
        case DEVICE_SET_TIMEOUT_A: return "SetTimeoutA";
        case DEVICE_GET_TIMEOUT_B: return "GetTimeoutB";
        case DEVICE_SET_TIMEOUT_B: return "SetTimeoutB";
        case DEVICE_SET_TIMEOUT_C: return "SetTimeoutC";
        case DEVICE_DISPOSE: return "Dispose";
        default: return "Other";
    }
}

// Decides whether Describe prints arg0, so a new operation with an argument needs an entry here as
// well as in OpName. A number outside the known operations prints as plain "Other", while
// DEVICE_OTHER itself prints with its argument.
bool HasArgument(unsigned op) {
    return op == DEVICE_CREATE_STREAM || op == DEVICE_WRITE || op == DEVICE_READ || op == DEVICE_SET_TIMEOUT_A ||
           op == DEVICE_SET_TIMEOUT_B || op == DEVICE_SET_TIMEOUT_C || op == DEVICE_OTHER;
}

}  // namespace

DeviceJournal::DeviceJournal() {
    HMODULE module = DeviceDoubleOrThrow();
    m_reset = Resolve<DeviceResetFn>(module, "DeviceReset");
    m_queueResult = Resolve<DeviceQueueResultFn>(module, "DeviceQueueResult");
    m_setPendingBytes = Resolve<DeviceSetPendingBytesFn>(module, "DeviceSetPendingBytes");
    m_setAlwaysData = Resolve<DeviceSetAlwaysDataFn>(module, "DeviceSetAlwaysData");
    m_setQueryLastError = Resolve<DeviceSetQueryLastErrorFn>(module, "DeviceSetQueryLastError");
    m_callCount = Resolve<DeviceCallCountFn>(module, "DeviceCallCount");
    m_getCall = Resolve<DeviceGetCallFn>(module, "DeviceGetCall");
    m_portName = Resolve<DevicePortNameFn>(module, "DevicePortName");
    m_liveObjects = Resolve<DeviceLiveObjectsFn>(module, "DeviceLiveObjects");
}

std::vector<DeviceCall> DeviceJournal::Calls() const { return CallsFrom(0); }

std::vector<DeviceCall> DeviceJournal::CallsFrom(size_t from) const {
    std::vector<DeviceCall> calls;
    DeviceCall call{};
    // Reads until the double reports no entry at the index. With five calls recorded, starting at
    // 3 returns the calls at 3 and 4.
    for (unsigned index = static_cast<unsigned>(from); m_getCall(index, &call); ++index) calls.push_back(call);
    return calls;
}

unsigned DeviceJournal::PortNameLength(unsigned addressId) const {
    // A null buffer of size 0 asks for the length alone.
    const unsigned length = m_portName(addressId, nullptr, 0);
    // This value marks an unknown address. It must be caught here, because adding 1 in PortName
    // would wrap it to 0.
    if (length == 0xFFFFFFFFu) throw std::runtime_error("no such address in the device double");
    return length;
}

std::wstring DeviceJournal::PortName(unsigned addressId) const {
    // One extra character leaves room for the terminator: "COM1" needs five.
    std::wstring name(PortNameLength(addressId) + 1, L'\0');
    m_portName(addressId, name.data(), static_cast<unsigned>(name.size()));
    // Cuts at the first null because the double may return less than the full length. A name of
    // 300 characters gets a buffer of 301 and ends up with the 255 that were kept.
    name.resize(std::char_traits<wchar_t>::length(name.c_str()));
    return name;
}

std::string Describe(const DeviceCall& call) {
    std::string text = OpName(call.op);
    if (HasArgument(call.op)) text += "(" + std::to_string(call.arg0) + ")";
    // Any kind other than a stream is shown as an address.
    if (call.op == DEVICE_DISPOSE) text += call.objectKind == DEVICE_KIND_STREAM ? "(stream)" : "(address)";
    return text;
}

std::vector<std::string> Describe(const std::vector<DeviceCall>& calls) {
    std::vector<std::string> texts;
    for (const DeviceCall& call : calls) texts.push_back(Describe(call));
    return texts;
}

// The result points into the caller's vector, so it is valid only while that vector lives and is
// not changed.
const DeviceCall* FindCall(const std::vector<DeviceCall>& calls, DeviceOp op) {
    for (const DeviceCall& call : calls) {
        if (call.op == static_cast<unsigned>(op)) return &call;
    }
    return nullptr;
}

}  // namespace BulkTests
