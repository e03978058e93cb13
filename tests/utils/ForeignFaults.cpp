// Functions built by another toolchain (clang, Microsoft ABI, no DWARF unwind data):
// the stand-in for third-party code that faults while the library calls it.
extern "C" __declspec(dllexport) int __cdecl ForeignRead(const volatile int* address) { return *address; }

extern "C" __declspec(dllexport) void __cdecl ForeignWrite(volatile int* address, int value) { *address = value; }

extern "C" __declspec(dllexport) int __cdecl ForeignDivide(volatile int dividend, volatile int divisor) {
    return dividend / divisor;
}

// Calls back one level deeper, so that more than one foreign frame is skipped.
extern "C" __declspec(dllexport) int __cdecl ForeignNested(int(__cdecl* inner)(volatile int, volatile int), int a,
                                                           int b) {
    volatile int result = inner(a, b);
    return result + 1;
}

// A Microsoft C++ throw that nothing in the foreign code catches.
extern "C" __declspec(dllimport) void __stdcall RaiseException(unsigned long code, unsigned long flags,
                                                               unsigned long count, const unsigned long* arguments);
extern "C" __declspec(dllexport) void __cdecl ForeignThrow() {
    const unsigned long kMicrosoftCppException = 0xE06D7363;
    const unsigned long kNoncontinuable = 1;
    RaiseException(kMicrosoftCppException, kNoncontinuable, 0, nullptr);
}
