// The system's code for why the last call on this thread failed (Win32's last error), for a
// session to hand on with its report: the fax client itself never turns it into words.
#pragma once
#include <cstdint>

namespace Fax {

uint32_t LastSystemError();
void ClearSystemError();

}  // namespace Fax
