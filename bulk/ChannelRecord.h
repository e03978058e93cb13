// The per-thread channel record, reached through the library's one TLS index.
#pragma once
#include <windows.h>

#include "bulk/io/KavrelAbi.h"

namespace KavrelFax {

// One per thread. The record names the thread's device objects but owns nothing:
// CloseBulk gives them back through Dispose.
struct ChannelRecord {
    Kavrel::Address* address;  // null when the thread has no channel
    void* unused1;             // never set; stays null
    Kavrel::Stream* stream;    // cached once obtained from address
    void* unused2;             // never set; stays null
};
static_assert(offsetof(ChannelRecord, address) == 0);
static_assert(offsetof(ChannelRecord, unused1) == 4);
static_assert(offsetof(ChannelRecord, stream) == 8);
static_assert(offsetof(ChannelRecord, unused2) == 12);
static_assert(sizeof(ChannelRecord) == 16);

// Process attach: takes a TLS index unless one is held; TRUE when an index is held.
BOOL AcquireChannelTlsIndex();
// Process detach: frees the index and forgets it; FALSE when there was none.
BOOL ReleaseChannelTlsIndex();
// The index held, TLS_OUT_OF_INDEXES when none.
DWORD ChannelTlsIndex();

// The calling thread's record, or null (no TLS index, or no record on this thread).
ChannelRecord* CurrentChannelRecord();

// Makes sure the calling thread has a record. FALSE without a TLS index or memory.
BOOL EnsureChannelRecord();
// Clears and frees the calling thread's record, if any; the objects it names are not
// touched. Always TRUE.
BOOL FreeChannelRecord();

}  // namespace KavrelFax
