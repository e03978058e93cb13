// The little runtime a freestanding Microsoft-ABI DLL needs: the pure-call trap, the
// memory primitives the compiler may call, and the global operator delete that the
// deleting destructors of the abstract interface classes refer to.
#include "Win32Api.h"

extern "C" {

// A call through a pure slot is a programming error; there is no CRT to report it.
int __cdecl _purecall() { __builtin_trap(); }

void* __cdecl memset(void* target, int value, unsigned int count) {
    unsigned char* bytes = static_cast<unsigned char*>(target);
    for (unsigned int i = 0; i < count; ++i) bytes[i] = static_cast<unsigned char>(value);
    return target;
}

void* __cdecl memcpy(void* target, const void* source, unsigned int count) {
    unsigned char* to = static_cast<unsigned char*>(target);
    const unsigned char* from = static_cast<const unsigned char*>(source);
    for (unsigned int i = 0; i < count; ++i) to[i] = from[i];
    return target;
}

}  // extern "C"

void operator delete(void* memory) noexcept {
    if (memory) Win32::HeapFree(Win32::GetProcessHeap(), 0, memory);
}

void operator delete(void* memory, unsigned int) noexcept { operator delete(memory); }
