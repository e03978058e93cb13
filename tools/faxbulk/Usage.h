#pragma once

namespace FaxBulk {

// The --help text on stdout.
void PrintUsage();

}  // namespace FaxBulk
