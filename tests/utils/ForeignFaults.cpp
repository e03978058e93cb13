// Functions built by another toolchain (clang, Microsoft ABI, no DWARF unwind data):
// the stand-in for third-party code that faults while the library calls it.
extern "C" __declspec(dllexport) int __cdecl ForeignRead(const volatile int* address) { return *address; }

extern "C" __declspec(dllexport) void __cdecl ForeignWrite(volatile int* address, int value) { *address = value; }

extern "C" __declspec(dllexport) int __cdecl ForeignDivide(volatile int dividend, volatile int divisor) {
    return dividend / divisor;
}

// Calls back one level deeper, so that more than one foreign frame is skipped.
extern "C" __declspec(dllexport) int __cdecl ForeignNested(int (__cdecl* inner)(volatile int, volatile int), int a,
                                                           int b) {
    volatile int result = inner(a, b);
    return result + 1;
}
