#include "tools/faxbulk/OpenFailure.h"

#include "tools/common/SystemErrorText.h"

namespace FaxBulk {

std::string OpenFailureText(DWORD code) {
    if (code == 0) return "the device is missing or busy, or the peer is not listening";
    if (code == ERROR_ACCESS_DENIED || code == ERROR_SHARING_VIOLATION)
        return "in use by another program (" + Tools::SystemErrorText(code) + ")";
    return Tools::SystemErrorText(code);
}

}  // namespace FaxBulk
