#pragma once

namespace FaxBulk {

// The --help text on stdout.
void PrintUsage();
// faxbulk fax --help: the fax commands, their options, the page files and codings.
void PrintFaxUsage();

// Ends a usage error's message: where the commands are listed.
inline constexpr char kSeeHelp[] = " (faxbulk --help lists the commands)";

}  // namespace FaxBulk
