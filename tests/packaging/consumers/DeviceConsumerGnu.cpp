// A GCC (MinGW) program that calls the device library itself, with the declaration of
// kavrel/Kavrel.h, linked through libtrelwin32.dll.a. The objects it gets are Microsoft-ABI
// classes, which GCC cannot call as C++: it disposes of them through their Microsoft
// layout (dispatch-table pointer, virtual-base-table pointer, IDisposable part).
#include <cstdio>

#include <kavrel/Kavrel.h>

namespace {

// Kavrel::IDisposable::Dispose of an object with the virtual base IDisposable.
void DisposeMicrosoftObject(void* object) {
    using DisposeCall = void(__attribute__((thiscall))*)(void* self);
    auto* bytes = static_cast<unsigned char*>(object);
    const int* virtualBaseTable = *reinterpret_cast<int* const*>(bytes + sizeof(void*));
    unsigned char* disposable = bytes + sizeof(void*) + virtualBaseTable[1];
    DisposeCall* table = *reinterpret_cast<DisposeCall**>(disposable);
    table[2](disposable);
}

}  // namespace

int main() {
    Kavrel::Address* loop = CreateAddressFromPortName(L"loop");
    Kavrel::Address* nothing = CreateAddressFromPortName(L"no-such-device");
    const bool ok = loop != nullptr && nothing == nullptr;
    if (loop) DisposeMicrosoftObject(loop);
    std::printf("device consumer (GCC): %s\n", ok ? "loop address ok, unknown name refused" : "unexpected addresses");
    return ok ? 0 : 1;
}
