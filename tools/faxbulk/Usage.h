#pragma once
#include <string>

namespace FaxBulk {

// The --help text on stdout.
void PrintUsage();
// The part of the --help text for one command: log, show-log, show-capture, or a port's actions.
void PrintCommandUsage(const std::string& command);
// faxbulk fax --help: the fax commands, their options, the page files and codings.
void PrintFaxUsage();

// Ends a usage error's message: where the commands are listed.
inline constexpr char kSeeHelp[] = " (faxbulk --help lists the commands)";

}  // namespace FaxBulk
