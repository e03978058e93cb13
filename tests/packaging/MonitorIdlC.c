/* The header widl makes from orvik/ExtMonitor.idl, compiled as C: the same slots, and its IID
 * (defined here through initguid.h) for the C++ side to compare. */
#include <windows.h>
#include <initguid.h>

#include "ExtMonitor_idl.h"
#include "tests/packaging/MonitorSlots.h"

const IID* MonitorIidFromIdl(void) { return &IID_IExtMonitor; }
