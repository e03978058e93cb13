// The entry function. MinGW's startup code (DllMainCRTStartup) runs the static
// constructors before calling it for process attach, and the static destructors after
// it for process detach, so the log module exists for as long as the TLS index does.
#include <windows.h>

#include "bulk/ChannelRecord.h"

extern "C" BOOL WINAPI DllMain(HINSTANCE /*instance*/, DWORD reason, LPVOID /*reserved*/) {
    switch (reason) {
        case DLL_PROCESS_ATTACH: return KavrelFax::AcquireChannelTlsIndex();
        case DLL_THREAD_ATTACH: return KavrelFax::EnsureChannelRecord();
        case DLL_THREAD_DETACH: return KavrelFax::FreeChannelRecord();
        case DLL_PROCESS_DETACH:
            // Records of threads still running stay; their device objects are not touched.
            return KavrelFax::ReleaseChannelTlsIndex();
        default: return TRUE;
    }
}
