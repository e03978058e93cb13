// A second process for the trace load test: loads the device double and the library
// and calls BytesAvailable the number of times given on its command line.
#include <windows.h>

#include <cstdlib>
#include <cwchar>

#include "tests/bulk/BulkLibrary.h"
#include "tests/bulk/DeviceJournal.h"

int wmain(int argc, wchar_t** argv) {
    if (argc < 2) return 2;
    long calls = std::wcstol(argv[1], nullptr, 10);
    try {
        BulkTests::DeviceJournal device;
        BulkTests::BulkLibrary bulk;
        for (long i = 0; i < calls; ++i) bulk.BytesAvailable();
    } catch (...) {
        return 1;
    }
    return 0;
}
