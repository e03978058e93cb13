/* orvik/ExtMonitor.h compiled as C with the Windows headers: the slots of its table and what
 * a C program sees of the IID and the flag bits (the C++ side compares them). */
#include <windows.h>

#include "orvik/ExtMonitor.h"
#include "tests/packaging/MonitorSlots.h"

const IID* MonitorIidSeenFromC(void) { return &IID_IExtMonitor; }

unsigned MonitorFlagsSeenFromC(void) { return EXTMON_FLAG_CLASS | EXTMON_FLAG_ENTRY << 8 | EXTMON_FLAG_EXIT << 16; }
