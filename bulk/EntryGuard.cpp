// The DLL's real entry point, ahead of MinGW's DllMainCRTStartup, and the TLS indexes
// of the runtime linked into this DLL.
//
// The posix-thread runtime (winpthreads) takes a TLS index of its own when it is first
// used, which here is while the static constructors run; it aborts the whole process
// when none is left, and it never gives its index back, so every load and unload would
// cost the host one index. So: before the runtime starts, make sure the indexes it and
// DllMain need are there (else the load fails cleanly without starting the runtime);
// record the indexes taken through this DLL's imports (the link wraps the import of
// TlsAlloc), and give back at unload those the runtime took.
#include <windows.h>

#include "bulk/ChannelRecord.h"

extern "C" BOOL WINAPI DllMainCRTStartup(HANDLE instance, DWORD reason, LPVOID reserved);

namespace {

using TlsAllocFunction = DWORD(WINAPI*)();

// The runtime's thread library takes one index, DllMain the channel records' one.
constexpr int kTlsIndexesNeededAtLoad = 2;
constexpr LONG kRecordedIndexesCapacity = 8;

LONG g_recordedCount = 0;
DWORD g_recordedIndexes[kRecordedIndexesCapacity];

// Written only during process attach and detach, which the loader serialises.
bool g_runtimeStarted = false;

}  // namespace

// The import of TlsAlloc as the linker gives it to this DLL's code (--wrap).
extern "C" TlsAllocFunction g_systemTlsAlloc __asm__("___real__imp__TlsAlloc@0");

extern "C" DWORD WINAPI RecordingTlsAlloc() {
    const DWORD index = g_systemTlsAlloc();
    if (index != TLS_OUT_OF_INDEXES) {
        const LONG slot = ::InterlockedIncrement(&g_recordedCount) - 1;
        if (slot < kRecordedIndexesCapacity) g_recordedIndexes[slot] = index;
    }
    return index;
}

extern "C" TlsAllocFunction g_wrappedTlsAlloc __asm__("___wrap__imp__TlsAlloc@0");
TlsAllocFunction g_wrappedTlsAlloc = &RecordingTlsAlloc;

namespace {

bool TlsIndexesAvailable(int needed) {
    DWORD taken[kTlsIndexesNeededAtLoad];
    int count = 0;
    while (count < needed && (taken[count] = g_systemTlsAlloc()) != TLS_OUT_OF_INDEXES) ++count;
    for (int i = 0; i < count; ++i) ::TlsFree(taken[i]);
    return count == needed;
}

// After the runtime has shut down: every recorded index but the channel records' one
// (DllMain freed that) belongs to the runtime, which has finished with it.
void ReleaseRuntimeTlsIndexes(DWORD channelIndex) {
    const LONG count = g_recordedCount < kRecordedIndexesCapacity ? g_recordedCount : kRecordedIndexesCapacity;
    for (LONG i = 0; i < count; ++i) {
        if (g_recordedIndexes[i] != channelIndex) ::TlsFree(g_recordedIndexes[i]);
    }
    g_recordedCount = 0;
}

}  // namespace

extern "C" BOOL WINAPI TrelwinfaxEntry(HANDLE instance, DWORD reason, LPVOID reserved) {
    if (reason == DLL_PROCESS_ATTACH) {
        if (!TlsIndexesAvailable(kTlsIndexesNeededAtLoad)) return FALSE;
        g_runtimeStarted = true;
    }
    // A runtime that never started has nothing to stop or to tell about threads.
    if (!g_runtimeStarted) return reason == DLL_PROCESS_DETACH ? FALSE : TRUE;
    const DWORD channelIndex = KavrelFax::ChannelTlsIndex();
    const BOOL result = DllMainCRTStartup(instance, reason, reserved);
    const bool stopped = reason == DLL_PROCESS_DETACH || (reason == DLL_PROCESS_ATTACH && !result);
    if (stopped) {
        g_runtimeStarted = false;
        // At process exit (reserved set) nothing is given back: the process ends anyway.
        if (reason == DLL_PROCESS_ATTACH || reserved == nullptr) ReleaseRuntimeTlsIndexes(channelIndex);
    }
    return result;
}
