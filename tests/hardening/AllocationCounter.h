// Counts the heap blocks a loaded module holds: its imports of malloc, calloc, realloc
// and free from msvcrt.dll are redirected to counting wrappers for the life of the
// object. (The C runtime's heap is not walkable under Wine, and a thousand small
// records are below what the private-bytes figure shows.)
#pragma once
#include <windows.h>

#include <atomic>
#include <cstdlib>
#include <cstring>

namespace Hardening {

class AllocationCounter {
public:
    explicit AllocationCounter(HMODULE module) : m_module(module) {
        Count() = 0;
        Total() = 0;
        Redirect(true);
    }
    ~AllocationCounter() { Redirect(false); }
    AllocationCounter(const AllocationCounter&) = delete;
    AllocationCounter& operator=(const AllocationCounter&) = delete;

    // Blocks allocated and not yet freed since the redirection began, and allocated in all.
    static long Live() { return Count().load(); }
    static long Allocated() { return Total().load(); }
    bool Active() const { return m_redirected == kRedirectedFunctions; }

private:
    static constexpr int kRedirectedFunctions = 4;

    static std::atomic<long>& Count() {
        static std::atomic<long> live{0};
        return live;
    }
    static std::atomic<long>& Total() {
        static std::atomic<long> total{0};
        return total;
    }
    static void Counted() {
        ++Count();
        ++Total();
    }
    static void* __cdecl CountingMalloc(size_t size) {
        void* block = std::malloc(size);
        if (block) Counted();
        return block;
    }
    static void* __cdecl CountingCalloc(size_t count, size_t size) {
        void* block = std::calloc(count, size);
        if (block) Counted();
        return block;
    }
    static void* __cdecl CountingRealloc(void* old, size_t size) {
        void* block = std::realloc(old, size);
        if (!old && block) Counted();
        if (old && !block && size == 0) --Count();
        return block;
    }
    static void __cdecl CountingFree(void* block) {
        if (block) --Count();
        std::free(block);
    }

    struct Redirection {
        const char* name;
        void* replacement;
    };

    void Redirect(bool on) {
        const Redirection redirections[] = {{"malloc", reinterpret_cast<void*>(&CountingMalloc)},
                                            {"calloc", reinterpret_cast<void*>(&CountingCalloc)},
                                            {"realloc", reinterpret_cast<void*>(&CountingRealloc)},
                                            {"free", reinterpret_cast<void*>(&CountingFree)}};
        auto* base = reinterpret_cast<unsigned char*>(m_module);
        auto* dos = reinterpret_cast<IMAGE_DOS_HEADER*>(base);
        auto* nt = reinterpret_cast<IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
        const IMAGE_DATA_DIRECTORY& imports = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
        auto* descriptor = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(base + imports.VirtualAddress);
        for (; descriptor->Name; ++descriptor) {
            if (_stricmp(reinterpret_cast<const char*>(base + descriptor->Name), "msvcrt.dll") != 0) continue;
            auto* names = reinterpret_cast<IMAGE_THUNK_DATA*>(base + descriptor->OriginalFirstThunk);
            auto* slots = reinterpret_cast<IMAGE_THUNK_DATA*>(base + descriptor->FirstThunk);
            for (; names->u1.AddressOfData; ++names, ++slots) {
                if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) continue;
                const char* name = reinterpret_cast<IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData)->Name;
                for (int i = 0; i < kRedirectedFunctions; ++i) {
                    if (std::strcmp(name, redirections[i].name) != 0) continue;
                    Swap(slots, on ? redirections[i].replacement : m_original[i], on ? &m_original[i] : nullptr);
                    if (on) ++m_redirected;
                }
            }
        }
    }

    static void Swap(IMAGE_THUNK_DATA* slot, void* value, void** saved) {
        DWORD protection = 0;
        ::VirtualProtect(&slot->u1.Function, sizeof(slot->u1.Function), PAGE_READWRITE, &protection);
        if (saved) *saved = reinterpret_cast<void*>(slot->u1.Function);
        slot->u1.Function = reinterpret_cast<uintptr_t>(value);
        ::VirtualProtect(&slot->u1.Function, sizeof(slot->u1.Function), protection, &protection);
    }

    HMODULE m_module;
    void* m_original[kRedirectedFunctions] = {};
    int m_redirected = 0;
};

}  // namespace Hardening
