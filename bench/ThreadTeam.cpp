#include "bench/ThreadTeam.h"

#include <windows.h>

#include <atomic>
#include <vector>

#include "bench/Fail.h"
#include "utils/Handles.h"

namespace Bench {

namespace {

struct TeamSignals {
    OrvikUtils::UniqueHandle start{::CreateEventW(nullptr, TRUE, FALSE, nullptr)};
    std::atomic<int> ready{0};
    std::atomic<int> running{0};
    OrvikUtils::UniqueHandle allDone{::CreateEventW(nullptr, TRUE, FALSE, nullptr)};
    std::atomic<uint64_t> operations{0};
};

struct Member {
    TeamSignals* signals;
    std::unique_ptr<Worker> worker;
};

DWORD WINAPI MemberMain(void* parameter) {
    Member& member = *static_cast<Member*>(parameter);
    TeamSignals& signals = *member.signals;
    member.worker->Prepare();
    signals.ready.fetch_add(1);
    ::WaitForSingleObject(signals.start.get(), INFINITE);
    signals.operations.fetch_add(member.worker->Run());
    if (signals.running.fetch_sub(1) == 1) ::SetEvent(signals.allDone.get());
    member.worker->Finish();
    return 0;
}

}  // namespace

BatchResult RunTeam(int threads, const WorkerFactory& makeWorker) {
    TeamSignals signals;
    signals.running = threads;
    std::vector<Member> members(static_cast<size_t>(threads));
    std::vector<OrvikUtils::UniqueHandle> handles;
    for (Member& member : members) {
        member.signals = &signals;
        member.worker = makeWorker();
        handles.emplace_back(::CreateThread(nullptr, 0, MemberMain, &member, 0, nullptr));
        if (!handles.back()) Fail("CreateThread");
    }
    while (signals.ready.load() < threads) ::Sleep(1);
    const int64_t start = ReadTicks();
    ::SetEvent(signals.start.get());
    ::WaitForSingleObject(signals.allDone.get(), INFINITE);
    BatchResult result;
    result.micros = MicrosSince(start);
    result.operations = signals.operations.load();
    for (auto& handle : handles) ::WaitForSingleObject(handle.get(), INFINITE);
    return result;
}

}  // namespace Bench
