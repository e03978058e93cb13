#include "bulk/ChannelRecord.h"

#include <new>

namespace KavrelFax {
namespace {

// Written only by process attach and detach, which the loader serialises.
DWORD g_tlsIndex = TLS_OUT_OF_INDEXES;

bool HaveTlsIndex() { return g_tlsIndex != TLS_OUT_OF_INDEXES; }

}  // namespace

BOOL AcquireChannelTlsIndex() {
    if (!HaveTlsIndex()) {
        g_tlsIndex = ::TlsAlloc();
    }
    return HaveTlsIndex() ? TRUE : FALSE;
}

BOOL ReleaseChannelTlsIndex() {
    if (!HaveTlsIndex()) {
        return FALSE;
    }
    const BOOL freed = ::TlsFree(g_tlsIndex);
    g_tlsIndex = TLS_OUT_OF_INDEXES;
    return freed;
}

DWORD ChannelTlsIndex() { return g_tlsIndex; }

ChannelRecord* CurrentChannelRecord() {
    if (!HaveTlsIndex()) {
        return nullptr;
    }
    return static_cast<ChannelRecord*>(::TlsGetValue(g_tlsIndex));
}

BOOL EnsureChannelRecord() {
    if (!HaveTlsIndex()) {
        return FALSE;
    }
    if (CurrentChannelRecord() != nullptr) {
        return TRUE;
    }
    // Runs inside the entry function too: an allocation failure must not throw.
    // cppcheck-suppress legacyUninitvar ; cppcheck misreads `auto*` with new (std::nothrow) T{}
    auto* record = new (std::nothrow) ChannelRecord{};
    if (record == nullptr) {
        ::TlsSetValue(g_tlsIndex, nullptr);
        return FALSE;
    }
    return ::TlsSetValue(g_tlsIndex, record);
}

BOOL FreeChannelRecord() {
    ChannelRecord* record = CurrentChannelRecord();
    if (record != nullptr) {
        // Cleared through volatile stores: a plain clear right before the delete is a dead
        // store the compiler drops, and the freed block would still name the device objects.
        ::SecureZeroMemory(record, sizeof *record);
        delete record;
        ::TlsSetValue(g_tlsIndex, nullptr);
    }
    return TRUE;
}

}  // namespace KavrelFax
