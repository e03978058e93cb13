/* The slots of the monitor's C table, as the DLL calls them; included by each C rendering of
 * the interface (the public header, the header widl makes from the .idl). */
#include <stddef.h>

_Static_assert(offsetof(IExtMonitorVtbl, Release) == 2 * sizeof(void*), "IUnknown first");
_Static_assert(offsetof(IExtMonitorVtbl, Start) == 7 * sizeof(void*), "Start is slot 7");
_Static_assert(offsetof(IExtMonitorVtbl, Stop) == 8 * sizeof(void*), "Stop is slot 8");
_Static_assert(offsetof(IExtMonitorVtbl, ClassNotify) == 9 * sizeof(void*), "ClassNotify is slot 9");
_Static_assert(offsetof(IExtMonitorVtbl, EntryNotify) == 10 * sizeof(void*), "EntryNotify is slot 10");
_Static_assert(offsetof(IExtMonitorVtbl, ExitNotify) == 11 * sizeof(void*), "ExitNotify is slot 11");
_Static_assert(sizeof(IExtMonitorVtbl) == 12 * sizeof(void*), "twelve slots");
