#include <windows.h>

#include "fax/channel/SystemError.h"

namespace Fax {

uint32_t LastSystemError() { return GetLastError(); }

void ClearSystemError() { SetLastError(0); }

}  // namespace Fax
