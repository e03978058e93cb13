// The interface classes compiled as their exporter would: every special member defined
// out of line, so that the linker's export list is the reference for trelwinfax32.dll.
#define KAVREL_EXPORTS
#include "KavrelSpecialMembers.h"

extern "C" int __cdecl _purecall() { return 0; }
