// faxbulk fax send PORT NUMBER PAGE... / faxbulk fax receive PORT OUTFILE: a T.30 session
// through the DLL, options anywhere after "send" or "receive".
#pragma once
#include <string>
#include <vector>

namespace FaxBulk {

// args start after "fax". Returns an exit code (ExitCodes.h).
int RunFaxCommand(const std::vector<std::string>& args);

}  // namespace FaxBulk
