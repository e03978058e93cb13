// The system's own sentence for an error code, for the tools' messages.
#pragma once
#include <windows.h>

#include <string>

namespace Tools {

// "The system cannot find the file specified (error 2)", or "error N" when the system has
// no text for the code. In UTF-8, without a final full stop or line end.
std::string SystemErrorText(DWORD code);

}  // namespace Tools
