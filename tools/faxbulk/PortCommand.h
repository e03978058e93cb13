// faxbulk PORT ACTION...: one channel, the actions run in order, then closed.
#pragma once
#include <string>
#include <vector>

namespace FaxBulk {

// args[0] is the port name. Returns an exit code; stops at the first failing action.
int RunPortCommand(const std::vector<std::string>& args);

}  // namespace FaxBulk
