/*
 * Loads the library under test and finds, from outside, the TLS index under which it keeps each
 * thread's channel record. The constructor compares the free indexes before and after the load to
 * get the candidates. LocateChannelRecords then opens a channel and picks the candidate whose
 * record holds the address pointer that the device journal saw created. ThreadRecord reads through
 * that index, so LocateChannelRecords has to succeed first.
 */
#include "tests/bulk/BulkLibrary.h"

#include <algorithm>
#include <stdexcept>
#include <string>
#include <thread>

#include "tests/bulk/DeviceJournal.h"
#include "tests/support/ProgramFile.h"

namespace BulkTests {
namespace {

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
    Load(TrelwinTest::ProgramFolder());
    if (!Module()) throw std::runtime_error("trelwinfax32.dll did not load: " + std::to_string(LoadError()));
    const std::vector<DWORD> freeAfter = FreeTlsIndexes();
    // Needs both lists sorted, which FreeTlsIndexes ensures: free {5, 6, 7} before and {6, 7}
    // after leaves {5}.
    std::set_difference(freeBefore.begin(), freeBefore.end(), freeAfter.begin(), freeAfter.end(),
                        std::back_inserter(m_tlsIndexesTakenByLoad));
    if (!Loaded()) throw std::runtime_error("trelwinfax32.dll lacks " + MissingExport());
}

void BulkLibrary::LocateChannelRecords(const DeviceJournal& device) {
    const size_t mark = device.CallCount();
    // Open, lookup and close share one thread because TlsGetValue sees only the calling thread's
    // slot. A failed open leaves the index unset, which the check after the join reports.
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
