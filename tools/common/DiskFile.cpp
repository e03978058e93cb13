#include "tools/common/DiskFile.h"

#include <windows.h>

#include "tools/common/SystemErrorText.h"
#include "tools/common/TextConversion.h"
#include "utils/DiskFile.h"

namespace Tools {

DiskFileOpen OpenDiskFileForReading(const std::wstring& path) {
    DiskFileOpen result;
    const std::string shown = WideToUtf8(path);
    if (OrvikUtils::NamesADevice(path.c_str())) {
        result.failure = shown + " names a device, not a disk file";
        return result;
    }
    result.file = OrvikUtils::CreateDiskFile(path.c_str(), GENERIC_READ,
                                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, OPEN_EXISTING);
    if (result.file) return result;
    const DWORD error = GetLastError();
    result.failure = error == OrvikUtils::kErrorNotADiskFile ? shown + " is not a disk file"
                                                             : "cannot open " + shown + ": " + SystemErrorText(error);
    return result;
}

}  // namespace Tools
