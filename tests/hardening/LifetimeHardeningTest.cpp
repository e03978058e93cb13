// Lifetime under load: a thousand threads start and end while others make bulk calls,
// and the library is loaded and freed five hundred times in one process. Nothing may
// stay behind: no channel record, no handle, no view, no named mutex or mapping.
#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <thread>
#include <vector>

#include "tests/hardening/AllocationCounter.h"
#include "tests/hardening/HardeningSupport.h"
#include "tests/hardening/LoopProbe.h"
#include "tests/logging/NamedObjects.h"
#include "tests/support/ProgramFile.h"
#include "tools/common/ProductLibrary.h"

namespace Hardening {
namespace {

using Tools::ProductLibrary;
using LifetimeCase = ConfiguredCase;

constexpr int kPassingThreads = 1000;
constexpr int kThreadsAtOnce = 50;
constexpr int kBusyThreads = 3;
constexpr int kLoads = 500;
// Handles the runtime and Wine may open lazily on their own (a thread pool, a cache).
constexpr DWORD kHandleSlack = 8;
// Blocks the busy threads may hold at one moment or another (a name split, a text).
constexpr long kBlockSlack = 64;

DWORD HandleCount() {
    DWORD count = 0;
    ::GetProcessHandleCount(::GetCurrentProcess(), &count);
    return count;
}

// Views of mapped files in the address space.
size_t MappedRegions() {
    size_t regions = 0;
    MEMORY_BASIC_INFORMATION region{};
    for (const char* at = nullptr;
         ::VirtualQuery(at, &region, sizeof(region)) == sizeof(region) && region.RegionSize > 0;
         at = static_cast<const char*>(region.BaseAddress) + region.RegionSize) {
        regions += region.Type == MEM_MAPPED && region.State == MEM_COMMIT;
    }
    return regions;
}

// A thread that only starts and ends: thread attach makes its record, detach frees it.
DWORD WINAPI PassThrough(void* bytesAvailable) {
    auto query = reinterpret_cast<decltype(&::BytesAvailable)>(bytesAvailable);
    return query();  // 0: a fresh record names no channel
}

void StartAndEndThreads(const ProductLibrary& dll, int count) {
    for (int done = 0; done < count; done += kThreadsAtOnce) {
        std::vector<OrvikUtils::UniqueHandle> threads;
        for (int i = 0; i < kThreadsAtOnce && done + i < count; ++i) {
            threads.emplace_back(
                ::CreateThread(nullptr, 0, PassThrough, reinterpret_cast<void*>(dll.BytesAvailable), 0, nullptr));
            ASSERT_TRUE(threads.back());
        }
        for (auto& thread : threads) {
            ::WaitForSingleObject(thread.get(), INFINITE);
            DWORD exitCode = 1;
            ::GetExitCodeThread(thread.get(), &exitCode);
            EXPECT_EQ(0u, exitCode);
        }
    }
}

TEST_F(LifetimeCase, AThousandThreadsComeAndGoWhileOthersMoveBytes) {
    // Lines off whatever the root says, so nothing but records could stay on the heap.
    LoggingTests::WriteDword(ModuleKey(), L"LogCategories", 0);
    ProductLibrary dll(TrelwinTest::ReferenceFolder());
    ASSERT_TRUE(dll.Loaded());
    std::atomic<bool> busy{true};
    std::atomic<int> failures{0};
    std::vector<std::thread> workers;
    for (int i = 0; i < kBusyThreads; ++i) {
        workers.emplace_back([&] {
            if (!dll.OpenBulk("loop")) ++failures;
            unsigned char bytes[kProbeBytes] = {};
            while (busy) {
                TrelCount length = kProbeBytes;
                if (!dll.WriteBulk(bytes, &length) || length != kProbeBytes) ++failures;
                length = kProbeBytes;
                if (!dll.ReadBulk(bytes, &length) || length != kProbeBytes) ++failures;
            }
            dll.CloseBulk();
        });
    }
    StartAndEndThreads(dll, kThreadsAtOnce);  // the runtime's own first-use costs
    const DWORD handlesBefore = HandleCount();
    long blocksHeld = 0, blocksMade = 0;
    {
        AllocationCounter counter(dll.Module());
        ASSERT_TRUE(counter.Active());
        StartAndEndThreads(dll, kPassingThreads);
        blocksHeld = AllocationCounter::Live();
        blocksMade = AllocationCounter::Allocated();
    }
    const DWORD handlesAfter = HandleCount();
    busy = false;
    for (std::thread& worker : workers) worker.join();

    EXPECT_EQ(0, failures.load()) << "bulk calls of the busy threads failed";
    EXPECT_LE(handlesAfter, handlesBefore + kHandleSlack);
    EXPECT_GE(blocksMade, kPassingThreads) << "every thread that starts gets a record";
    EXPECT_LE(blocksHeld, kBlockSlack) << "records of ended threads stayed on the heap";
}

constexpr int kQuietPairs = 500;

TEST_F(LifetimeCase, DisabledLinesAllocateNothingOnTheDataPath) {
    LoggingTests::WriteDword(ModuleKey(), L"LogCategories", 0);
    ProductLibrary dll(TrelwinTest::ReferenceFolder());
    ASSERT_TRUE(dll.Loaded());
    ASSERT_EQ(1, dll.OpenBulk("loop"));  // its first enable test reads the registry
    unsigned char bytes[kProbeBytes] = {};
    long allocated = 0;
    {
        AllocationCounter counter(dll.Module());
        ASSERT_TRUE(counter.Active());
        for (int i = 0; i < kQuietPairs; ++i) {
            TrelCount length = kProbeBytes;
            ASSERT_EQ(1, dll.WriteBulk(bytes, &length));
            length = kProbeBytes;
            ASSERT_EQ(1, dll.ReadBulk(bytes, &length));
        }
        allocated = AllocationCounter::Allocated();
    }
    dll.CloseBulk();
    EXPECT_EQ(0, allocated) << "refused lines and the data path must not touch the heap";
}

TEST_F(LifetimeCase, LoadedAndFreedFiveHundredTimes) {
    const std::wstring libraryBase = L"trelwinfax32";
    {
        ProductLibrary warmUp(TrelwinTest::ReferenceFolder());  // the runtime's own first-use costs
        ASSERT_TRUE(warmUp.Loaded());
        ExpectLoopRoundTrip(warmUp, "warm-up");
    }
    const DWORD handlesBefore = HandleCount();
    const size_t viewsBefore = MappedRegions();
    for (int i = 0; i < kLoads; ++i) {
        ProductLibrary dll(TrelwinTest::ReferenceFolder());
        ASSERT_TRUE(dll.Loaded()) << "load " << i;
        ASSERT_TRUE(LoggingTests::AllBlockObjects(libraryBase, true)) << "load " << i;
        ExpectLoopRoundTrip(dll, "load " + std::to_string(i));
    }
    EXPECT_LE(HandleCount(), handlesBefore + kHandleSlack);
    EXPECT_EQ(viewsBefore, MappedRegions()) << "a block's view stayed mapped";
    EXPECT_TRUE(LoggingTests::AllBlockObjects(libraryBase, false)) << "a named mutex or mapping stayed";
}

}  // namespace
}  // namespace Hardening
