#include "tests/bulk/BulkLibrary.h"

#include <algorithm>
#include <stdexcept>
#include <string>
#include <thread>

#include "tests/bulk/DeviceJournal.h"

namespace BulkTests {
namespace {

template <typename Fn>
Fn Resolve(HMODULE module, const char* name) {
    auto proc = ::GetProcAddress(module, name);
    if (proc == nullptr) throw std::runtime_error(std::string("trelwinfax32.dll lacks ") + name);
    return reinterpret_cast<Fn>(reinterpret_cast<void*>(proc));
}

// The TLS indexes still free, found by taking and giving back every one.
std::vector<DWORD> FreeTlsIndexes() {
    std::vector<DWORD> free;
    for (DWORD index = ::TlsAlloc(); index != TLS_OUT_OF_INDEXES; index = ::TlsAlloc()) free.push_back(index);
    for (DWORD index : free) ::TlsFree(index);
    std::sort(free.begin(), free.end());
    return free;
}

}  // namespace

BulkLibrary::BulkLibrary() {
    const std::vector<DWORD> freeBefore = FreeTlsIndexes();
    m_module.reset(::LoadLibraryW((ProgramFolder() + L"trelwinfax32.dll").c_str()));
    if (!m_module) throw std::runtime_error("trelwinfax32.dll did not load: " + std::to_string(::GetLastError()));
    const std::vector<DWORD> freeAfter = FreeTlsIndexes();
    std::set_difference(freeBefore.begin(), freeBefore.end(), freeAfter.begin(), freeAfter.end(),
                        std::back_inserter(m_tlsIndexesTakenByLoad));
    HMODULE module = m_module.get();
    OpenBulk = Resolve<decltype(OpenBulk)>(module, "OpenBulk");
    WriteBulk = Resolve<decltype(WriteBulk)>(module, "WriteBulk");
    BytesAvailable = Resolve<decltype(BytesAvailable)>(module, "BytesAvailable");
    ReadBulk = Resolve<decltype(ReadBulk)>(module, "ReadBulk");
    FlushBulk = Resolve<decltype(FlushBulk)>(module, "FlushBulk");
    CloseBulk = Resolve<decltype(CloseBulk)>(module, "CloseBulk");
}

void BulkLibrary::LocateChannelRecords(const DeviceJournal& device) {
    const size_t mark = device.CallCount();
    std::thread([&] {
        if (!OpenBulk("probe")) return;
        for (const DeviceCall& call : device.CallsFrom(mark)) {
            if (call.op != DEVICE_CREATE_ADDRESS) continue;
            for (DWORD index : m_tlsIndexesTakenByLoad) {
                auto* record = static_cast<const SeenChannelRecord*>(::TlsGetValue(index));
                if (record != nullptr && reinterpret_cast<uintptr_t>(record->address) == call.createdPointer) {
                    m_channelTlsIndex = index;
                }
            }
        }
        CloseBulk();
    }).join();
    if (m_channelTlsIndex == TLS_OUT_OF_INDEXES) throw std::runtime_error("no TLS index holds the channel records");
}

const SeenChannelRecord* BulkLibrary::ThreadRecord() const {
    return static_cast<const SeenChannelRecord*>(::TlsGetValue(m_channelTlsIndex));
}

}  // namespace BulkTests
