// A Microsoft-ABI program (clang for i686-pc-windows-msvc, lld-link) that calls the device
// library itself with the classes of kavrel/Kavrel.h, linked through trelwin32.lib alone
// (it constructs no Kavrel object, so needs none of trelwinfax32.dll's special members):
// the loop device echoes a write.
// No C runtime: the result goes out with WriteFile and the exit code.
#include <kavrel/Kavrel.h>

extern "C" {
__declspec(dllimport) void* __stdcall GetStdHandle(unsigned long which);
__declspec(dllimport) int __stdcall WriteFile(void* file, const void* data, unsigned long size, unsigned long* written,
                                              void* overlapped);
__declspec(dllimport) __declspec(noreturn) void __stdcall ExitProcess(unsigned int code);
int __cdecl _purecall() { ExitProcess(3); }
}

namespace {

void Print(const char* text) {
    unsigned long length = 0;
    while (text[length]) ++length;
    unsigned long written = 0;
    WriteFile(GetStdHandle(static_cast<unsigned long>(-11)), text, length, &written, nullptr);
}

bool EchoOnLoop(Kavrel::Address& address) {
    Kavrel::Stream* stream = nullptr;
    if (address.CreateStream(0, &stream) != 0 || stream == nullptr) return false;
    const char sent[4] = {'A', 'T', 'Z', '\r'};
    char received[8] = {};
    unsigned long written = 0;
    unsigned long read = 0;
    bool echoed = stream->Open() == 0 && stream->Write(sent, sizeof sent, &written) == 0 && written == sizeof sent &&
                  stream->Read(received, sizeof received, &read) == 0 && read == sizeof sent;
    for (unsigned long i = 0; echoed && i < sizeof sent; ++i) echoed = received[i] == sent[i];
    stream->Dispose();
    return echoed;
}

}  // namespace

extern "C" void DeviceConsumerMain() {
    Kavrel::Address* loop = CreateAddressFromPortName(L"loop");
    bool ok = loop != nullptr && CreateAddressFromPortName(L"no-such-device") == nullptr && EchoOnLoop(*loop);
    if (loop) loop->Dispose();
    Print(ok ? "device consumer (MSVC ABI): loop echo ok\r\n" : "device consumer (MSVC ABI): loop echo failed\r\n");
    ExitProcess(ok ? 0 : 1);
}
