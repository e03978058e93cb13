// The channel as the fax client sees it: the six functions of a loaded trelwinfax32.dll,
// found by name. The fax client calls the DLL only through these; whoever loads the DLL
// (faxbulk, the benchmark, the test programs) binds them (tools/common/ProductLibrary.h),
// so nothing here needs the system: a build for another system can fill them in too.
#pragma once
#include "include/trelwinfax32.h"

namespace Fax {

struct BulkExports {
    decltype(&::OpenBulk) OpenBulk = nullptr;
    decltype(&::WriteBulk) WriteBulk = nullptr;
    decltype(&::BytesAvailable) BytesAvailable = nullptr;
    decltype(&::ReadBulk) ReadBulk = nullptr;
    decltype(&::FlushBulk) FlushBulk = nullptr;
    decltype(&::CloseBulk) CloseBulk = nullptr;
};

}  // namespace Fax
