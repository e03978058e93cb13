// What the process holds, for --resources: a benchmark that takes call after call reads from
// faxbulk itself whether memory and handles stay flat.
#pragma once
#include <string>

namespace FaxBulk {

// "private bytes 4218880, handles 61": the commit charge (PagefileUsage: Wine leaves PrivateUsage
// at 0, and on Windows both are the commit charge) and the open handles, counted by asking each
// handle value for its flags (Wine's GetProcessHandleCount gives 0).
std::string ProcessResourcesText();

}  // namespace FaxBulk
