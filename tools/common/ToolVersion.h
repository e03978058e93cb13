// The line a tool prints for --version (and atop its --help): its name and the project's version.
#pragma once
#include <cstdio>

#include "trelwinfax32_version.h"

namespace Tools {

inline void PrintVersion(const char* toolName) { printf("%s %s\n", toolName, TRELWINFAX32_VERSION); }

}  // namespace Tools
