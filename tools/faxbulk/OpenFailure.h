// Why OpenBulk failed, in words, from the system's code the device left (0: none left).
#pragma once
#include <windows.h>

#include <string>

namespace FaxBulk {

// "in use by another program (Access denied (error 5))" for a port another program (or another
// channel) holds, the system's text for any other code.
std::string OpenFailureText(DWORD code);

}  // namespace FaxBulk
