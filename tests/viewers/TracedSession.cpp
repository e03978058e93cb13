// viewer_session.exe THREADS ROUNDS [HOLD-PATH]: a traced session for the log viewer's
// tests. Each thread opens the loop device and, ROUNDS times, writes, reads, asks what is
// available and flushes, then closes. With HOLD-PATH the log file is first held with no
// sharing while one round runs, so the DLL queues those lines and brings them out later.
#include <windows.h>

#include <cwchar>
#include <vector>

#include "include/trelwinfax32.h"
#include "utils/Handles.h"

namespace {

struct SessionPlan {
    long rounds = 0;
};

void RunRounds(long rounds) {
    if (!OpenBulk("loop")) return;
    char reply[16];
    for (long i = 0; i < rounds; ++i) {
        TrelCount length = 5;
        WriteBulk("hello", &length);
        length = sizeof reply;
        ReadBulk(reply, &length);
        BytesAvailable();
        FlushBulk();
    }
    CloseBulk();
}

DWORD WINAPI SessionThread(void* parameter) {
    RunRounds(static_cast<SessionPlan*>(parameter)->rounds);
    return 0;
}

// One round while another writer keeps the log file: its lines wait in the DLL's queue.
void RoundWhileHeld(const wchar_t* path) {
    OrvikUtils::UniqueFile held(
        CreateFileW(path, GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    RunRounds(1);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc < 3) return 2;
    long threads = std::wcstol(argv[1], nullptr, 10);
    SessionPlan plan{std::wcstol(argv[2], nullptr, 10)};
    if (threads < 1 || threads > 64 || plan.rounds < 0) return 2;
    if (argc > 3) RoundWhileHeld(argv[3]);
    std::vector<OrvikUtils::UniqueHandle> running;
    for (long i = 0; i < threads; ++i) {
        running.emplace_back(CreateThread(nullptr, 0, SessionThread, &plan, 0, nullptr));
    }
    for (auto& thread : running) {
        if (thread) WaitForSingleObject(thread.get(), INFINITE);
    }
    RunRounds(1);  // the queued lines come out with this round's first line
    return 0;
}
