// Channels and threads: records made at thread start, threads ending or the library
// unloading with channels open, and several threads working at once.
#include <gtest/gtest.h>

#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "tests/bulk/BulkLibrary.h"
#include "tests/bulk/DeviceJournal.h"

namespace BulkTests {
namespace {

// Lets a group of threads wait for each other (std::barrier is C++20).
class Rendezvous {
public:
    // Takes the exact number of threads that will call Arrive; with fewer arrivals the others wait
    // forever.
    explicit Rendezvous(int parties) : m_waiting(parties) {}
    void Arrive() {
        std::unique_lock<std::mutex> lock(m_mutex);
        // The count only goes down, so each object serves for one meeting. With two parties the
        // first arrival makes it 1 and sleeps, the second makes it 0 and wakes the first.
        if (--m_waiting == 0) {
            m_all.notify_all();
        } else {
            m_all.wait(lock, [this] { return m_waiting == 0; });
        }
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_all;
    int m_waiting;
};

class BulkThreads : public ::testing::Test {
protected:
    void SetUp() override {
        bulk = std::make_unique<BulkLibrary>();
        bulk->LocateChannelRecords(device);
        // Drops the calls of the probe channel, so each test's journal starts with its own calls.
        device.Reset();
    }

    size_t Disposals() const {
        size_t count = 0;
        for (const DeviceCall& call : device.Calls()) count += call.op == DEVICE_DISPOSE ? 1 : 0;
        return count;
    }

    // Declared before the library pointer because the double must be loaded first, and members are
    // constructed in this order.
    DeviceJournal device;
    std::unique_ptr<BulkLibrary> bulk;
};

TEST_F(BulkThreads, AThreadStartedAfterLoadingHasAnEmptyRecordAndNoChannel) {
    const SeenChannelRecord* seen = nullptr;
    SeenChannelRecord fields{};
    // Starts as true so that the later check proves WriteBulk returned false.
    TrelBool wrote = 1;
    std::thread([&] {
        seen = bulk->ThreadRecord();
        // Copied while the thread still runs, since the record may be gone once it ends.
        // Afterwards the pointer is only compared with null.
        if (seen != nullptr) fields = *seen;
        unsigned char buffer[4] = {};
        TrelCount length = 4;
        wrote = bulk->WriteBulk(buffer, &length);
    }).join();

    ASSERT_NE(seen, nullptr) << "thread attach makes the record";
    EXPECT_EQ(fields.address, nullptr);
    EXPECT_EQ(fields.unused1, nullptr);
    EXPECT_EQ(fields.stream, nullptr);
    EXPECT_EQ(fields.unused2, nullptr);
    EXPECT_FALSE(wrote);
    EXPECT_TRUE(device.Calls().empty());
}

TEST_F(BulkThreads, AThreadEndingWithAnOpenChannelDisposesNothing) {
    std::thread([&] { EXPECT_TRUE(bulk->OpenBulk("COM1")); }).join();

    EXPECT_EQ(Disposals(), 0u);
    EXPECT_EQ(device.LiveObjects(DEVICE_KIND_ADDRESS), 1);
    EXPECT_EQ(device.LiveObjects(DEVICE_KIND_STREAM), 1);
}

TEST_F(BulkThreads, UnloadingWithAChannelOpenOnAnotherThreadDisposesNothing) {
    // The first meeting holds back the unload until the channel is open. The second keeps the
    // worker alive until the unload is over, so its own exit cannot come first.
    Rendezvous opened(2);
    Rendezvous unloaded(2);
    std::thread worker([&] {
        EXPECT_TRUE(bulk->OpenBulk("COM2"));
        opened.Arrive();
        unloaded.Arrive();
    });
    opened.Arrive();
    // The worker has finished its open and makes no more calls, so any increase after this comes
    // from the unload.
    const size_t callsBefore = device.CallCount();

    bulk->Unload();
    unloaded.Arrive();
    worker.join();

    EXPECT_EQ(device.CallCount(), callsBefore) << "unloading calls nothing in the device library";
    EXPECT_EQ(device.LiveObjects(DEVICE_KIND_ADDRESS), 1);
}

TEST_F(BulkThreads, EachThreadWorksOnItsOwnChannelAtTheSameTime) {
    constexpr int kThreads = 4;
    Rendezvous allOpen(kThreads);
    std::map<unsigned, std::wstring> portOfThread;
    std::mutex portsLock;
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i) {
        // The index is captured by value because the loop changes it while the threads run.
        threads.emplace_back([&, i] {
            const std::string port = "PORT" + std::to_string(i);
            {
                std::lock_guard<std::mutex> lock(portsLock);
                portOfThread[::GetCurrentThreadId()] = std::wstring(port.begin(), port.end());
            }
            // These are EXPECT checks because an ASSERT would return before Arrive and leave the
            // other threads waiting.
            EXPECT_TRUE(bulk->OpenBulk(port.c_str()));
            allOpen.Arrive();  // every channel is open before any is used
            unsigned char buffer[64] = {};
            // A different length per thread ties each write to its port: thread 2 writes 12 bytes
            // to PORT2.
            TrelCount length = 10 + i;
            EXPECT_TRUE(bulk->WriteBulk(buffer, &length));
            EXPECT_EQ(length, static_cast<TrelCount>(10 + i));
            bulk->BytesAvailable();
            EXPECT_TRUE(bulk->CloseBulk());
        });
    }
    for (std::thread& thread : threads) thread.join();

    // Every call a thread made reached an object that thread created.
    std::map<unsigned, std::set<unsigned>> objectsOfThread;
    // Replays the journal in order, so an object has to be created by a thread before that
    // thread's calls on it are accepted. The meeting kept all the threads alive together, so no
    // thread id stands for two of them.
    for (const DeviceCall& call : device.Calls()) {
        if (call.objectId != 0) {
            EXPECT_EQ(call.thisValid, 1u) << Describe(call);
        }
        if (call.createdId != 0) objectsOfThread[call.threadId].insert(call.createdId);
        if (call.op == DEVICE_CREATE_ADDRESS) {
            EXPECT_EQ(device.PortName(call.createdId), portOfThread[call.threadId]);
        }
        if (call.objectId != 0) {
            EXPECT_EQ(objectsOfThread[call.threadId].count(call.objectId), 1u) << Describe(call);
        }
        if (call.op == DEVICE_WRITE) {
            const std::wstring& port = portOfThread[call.threadId];
            // The port's last digit gives the expected length, PORT3 giving 13. This holds only
            // while port numbers have one digit.
            EXPECT_EQ(call.arg0, 10u + static_cast<unsigned>(port.back() - L'0'));
        }
    }
    EXPECT_EQ(objectsOfThread.size(), static_cast<size_t>(kThreads));
    EXPECT_EQ(device.LiveObjects(DEVICE_KIND_ADDRESS), 0);
    EXPECT_EQ(device.LiveObjects(DEVICE_KIND_STREAM), 0);
}

}  // namespace
}  // namespace BulkTests
