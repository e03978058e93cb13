// trelwinfax32.dll loaded for real from the program's folder (Tools::ProductLibrary), and
// the TLS index that holds its channel records.
#pragma once
#include <windows.h>

#include <vector>

#include "tools/common/ProductLibrary.h"

namespace BulkTests {

class DeviceJournal;

// The per-thread channel record as the library keeps it.
struct SeenChannelRecord {
    void* address;
    void* unused1;
    void* stream;
    void* unused2;
};

class BulkLibrary : public Tools::ProductLibrary {
public:
    BulkLibrary();  // loads bin\trelwinfax32.dll or throws; the device double must be loaded first

    // Finds which of the TLS indexes taken during the load holds the channel records:
    // opens and closes a channel on a thread of its own (the device journal shows it).
    void LocateChannelRecords(const DeviceJournal& device);
    // The calling thread's record as the library keeps it (after LocateChannelRecords).
    const SeenChannelRecord* ThreadRecord() const;

private:
    std::vector<DWORD> m_tlsIndexesTakenByLoad;
    DWORD m_channelTlsIndex = TLS_OUT_OF_INDEXES;
};

}  // namespace BulkTests
