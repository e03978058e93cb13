// The channel as the fax client sees it: the six functions of a loaded trelwinfax32.dll,
// found by name. The fax client calls the DLL only through these; whoever loads the DLL
// (faxbulk, the benchmark, the test programs) binds them.
#pragma once
#include <windows.h>

#include <string>

#include "include/trelwinfax32.h"

namespace Fax {

struct BulkExports {
    decltype(&::OpenBulk) OpenBulk = nullptr;
    decltype(&::WriteBulk) WriteBulk = nullptr;
    decltype(&::BytesAvailable) BytesAvailable = nullptr;
    decltype(&::ReadBulk) ReadBulk = nullptr;
    decltype(&::FlushBulk) FlushBulk = nullptr;
    decltype(&::CloseBulk) CloseBulk = nullptr;

    // Finds all six in module; false with the name of the first one missing in `missing`.
    bool Bind(HMODULE module, std::string& missing) {
        return Find(module, "OpenBulk", OpenBulk, missing) && Find(module, "WriteBulk", WriteBulk, missing) &&
               Find(module, "BytesAvailable", BytesAvailable, missing) &&
               Find(module, "ReadBulk", ReadBulk, missing) && Find(module, "FlushBulk", FlushBulk, missing) &&
               Find(module, "CloseBulk", CloseBulk, missing);
    }

private:
    template <typename Function>
    static bool Find(HMODULE module, const char* name, Function& function, std::string& missing) {
        function = reinterpret_cast<Function>(reinterpret_cast<void (*)()>(::GetProcAddress(module, name)));
        if (function == nullptr) missing = name;
        return function != nullptr;
    }
};

}  // namespace Fax
