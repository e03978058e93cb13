#include "fax/channel/SystemError.h"

namespace Fax {

// The native build of the fuzz targets has no device whose open could fail with a system code.
uint32_t LastSystemError() { return 0; }

void ClearSystemError() {}

}  // namespace Fax
