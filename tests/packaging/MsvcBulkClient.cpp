// A Microsoft-ABI program of a fax developer: it includes the installed C header, links
// the installed MSVC import library trelwinfax32.lib and drives the loop device. Its exit
// code is the number of the first check that failed, 0 when all held.
#include <trelwinfax32.h>

extern "C" __declspec(dllimport) __declspec(noreturn) void __stdcall ExitProcess(unsigned int code);

namespace {

bool SameBytes(const char* a, const char* b, unsigned long n) {
    for (unsigned long i = 0; i < n; ++i) {
        if (a[i] != b[i]) return false;
    }
    return true;
}

unsigned int RunChecks() {
    const char sent[] = "ATZ\r";
    TrelCount length = 4;
    char received[16] = {};
    if (!OpenBulk("loop")) return 1;
    if (!WriteBulk(sent, &length) || length != 4) return 2;
    if (BytesAvailable() != 4) return 3;
    length = sizeof(received);
    if (!ReadBulk(received, &length) || length != 4 || !SameBytes(received, sent, 4)) return 4;
    if (FlushBulk()) return 5;
    length = 2;
    if (!WriteBulk(sent, &length) || !FlushBulk() || BytesAvailable() != 0) return 6;
    if (!CloseBulk() || BytesAvailable() != 0) return 7;
    return 0;
}

}  // namespace

extern "C" void __cdecl MsvcBulkClientMain() { ExitProcess(RunChecks()); }
