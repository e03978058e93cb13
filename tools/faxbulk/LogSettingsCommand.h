// faxbulk log on|off|show: the logging settings of a program in the current user's
// registry (HKCU\Software\Daxtel\Orvik\Logging, per program, module and source file).
#pragma once
#include <string>
#include <vector>

namespace FaxBulk {

// args: what follows "log". Returns an exit code.
int RunLogCommand(const std::vector<std::string>& args);

}  // namespace FaxBulk
