// The DLL's real entry point, ahead of MinGW's DllMainCRTStartup.
//
// The posix-thread runtime linked into this DLL takes a TLS index of its own while the
// static constructors run, and aborts the whole process when none is left. So before
// the runtime starts, make sure the indexes it and DllMain need are there; if not, the
// load fails cleanly without starting the runtime at all.
#include <windows.h>

extern "C" BOOL WINAPI DllMainCRTStartup(HANDLE instance, DWORD reason, LPVOID reserved);

namespace {

// The runtime's thread library takes one index, DllMain the channel records' one.
constexpr int kTlsIndexesNeededAtLoad = 2;

// Written only during process attach and detach, which the loader serialises.
bool g_runtimeStarted = false;

bool TlsIndexesAvailable(int needed) {
    DWORD taken[kTlsIndexesNeededAtLoad];
    int count = 0;
    while (count < needed && (taken[count] = ::TlsAlloc()) != TLS_OUT_OF_INDEXES) ++count;
    for (int i = 0; i < count; ++i) ::TlsFree(taken[i]);
    return count == needed;
}

}  // namespace

extern "C" BOOL WINAPI TrelwinfaxEntry(HANDLE instance, DWORD reason, LPVOID reserved) {
    if (reason == DLL_PROCESS_ATTACH) {
        if (!TlsIndexesAvailable(kTlsIndexesNeededAtLoad)) return FALSE;
        g_runtimeStarted = true;
    }
    // A runtime that never started has nothing to stop or to tell about threads.
    if (!g_runtimeStarted) return reason == DLL_PROCESS_DETACH ? FALSE : TRUE;
    const BOOL result = DllMainCRTStartup(instance, reason, reserved);
    if (reason == DLL_PROCESS_DETACH || (reason == DLL_PROCESS_ATTACH && !result)) g_runtimeStarted = false;
    return result;
}
