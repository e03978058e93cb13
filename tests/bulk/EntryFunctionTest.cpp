// The entry function's reason table and the per-thread record, compiled into the test
// program and driven directly (the loader never calls an executable's DllMain).
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdlib>
#include <cstring>
#include <new>
#include <thread>
#include <vector>

#include "bulk/ChannelRecord.h"

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved);

namespace {

// What a watched block held when it reached operator delete (replaced below for the
// whole program), so a test can see what the record looked like as it was freed.
struct FreedBlockWatch {
    // Null means that no block is being watched.
    const void* watched = nullptr;
    bool seen = false;
    KavrelFax::ChannelRecord contents{};
};
FreedBlockWatch g_freed;

// Runs inside operator delete, so it must not allocate or delete anything itself. The copy has to
// be taken before the block is freed, and the watched block must be at least as large as a
// ChannelRecord.
void NoteFreedBlock(void* block) {
    if (block != nullptr && block == g_freed.watched) {
        std::memcpy(&g_freed.contents, block, sizeof g_freed.contents);
        g_freed.seen = true;
        g_freed.watched = nullptr;  // the heap may hand the block out again
    }
}

}  // namespace

// Replaced together with both deletes so that malloc is always paired with free. A size of 0
// becomes 1 because operator new may not return null, while malloc(0) may.
void* operator new(std::size_t size) {
    if (void* block = std::malloc(size == 0 ? 1 : size)) return block;
    throw std::bad_alloc();
}
void operator delete(void* block) noexcept {
    NoteFreedBlock(block);
    std::free(block);
}
// The compiler may choose this sized form for a delete, so it has to note the block too.
void operator delete(void* block, std::size_t) noexcept {
    NoteFreedBlock(block);
    std::free(block);
}

namespace {

// Calls the entry function as a plain function on the current thread, so a test decides the order
// of the reasons.
BOOL Enter(DWORD reason) { return DllMain(nullptr, reason, nullptr); }

class EntryFunction : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(Enter(DLL_PROCESS_ATTACH)); }
    void TearDown() override {
        // The record goes first: once process detach has released the index, it can no longer be
        // found. Tests that made no record pass through here as well.
        KavrelFax::FreeChannelRecord();
        Enter(DLL_PROCESS_DETACH);
    }
};

TEST_F(EntryFunction, ASecondProcessAttachKeepsTheIndex) {
    const DWORD index = KavrelFax::ChannelTlsIndex();
    ASSERT_NE(index, TLS_OUT_OF_INDEXES);

    EXPECT_TRUE(Enter(DLL_PROCESS_ATTACH));

    EXPECT_EQ(KavrelFax::ChannelTlsIndex(), index);
}

TEST_F(EntryFunction, OtherReasonsChangeNothing) {
    const DWORD index = KavrelFax::ChannelTlsIndex();
    // The loader's own reasons are 0 to 3, so these all fall outside the table. They must succeed
    // without making a record.
    for (DWORD reason : {4u, 5u, 0xFFFFu}) {
        EXPECT_TRUE(Enter(reason)) << reason;
        EXPECT_EQ(KavrelFax::ChannelTlsIndex(), index);
        EXPECT_EQ(KavrelFax::CurrentChannelRecord(), nullptr);
    }
}

TEST_F(EntryFunction, ThreadAttachMakesAnEmptyRecordOnceAndThreadDetachFreesIt) {
    // Process attach alone gives the calling thread no record.
    EXPECT_EQ(KavrelFax::CurrentChannelRecord(), nullptr);

    EXPECT_TRUE(Enter(DLL_THREAD_ATTACH));
    KavrelFax::ChannelRecord* record = KavrelFax::CurrentChannelRecord();
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->address, nullptr);
    EXPECT_EQ(record->unused1, nullptr);
    EXPECT_EQ(record->stream, nullptr);
    EXPECT_EQ(record->unused2, nullptr);
    EXPECT_TRUE(KavrelFax::EnsureChannelRecord());
    EXPECT_EQ(KavrelFax::CurrentChannelRecord(), record) << "a record already there is kept";

    EXPECT_TRUE(Enter(DLL_THREAD_DETACH));
    EXPECT_EQ(KavrelFax::CurrentChannelRecord(), nullptr);
    EXPECT_TRUE(Enter(DLL_THREAD_DETACH)) << "a thread without a record";
}

TEST_F(EntryFunction, ARecordIsClearedBeforeItIsFreed) {
    ASSERT_TRUE(KavrelFax::EnsureChannelRecord());
    KavrelFax::ChannelRecord* record = KavrelFax::CurrentChannelRecord();
    ASSERT_NE(record, nullptr);
    // Stand-ins for device objects: freeing the record must not touch what they point at.
    int address = 0;
    int unused1 = 0;
    int stream = 0;
    int unused2 = 0;
    // All four fields are set to non-null values, so nulls seen at the free can only come from
    // clearing. The casts are harmless as long as nobody follows the pointers.
    record->address = reinterpret_cast<Kavrel::Address*>(&address);
    record->unused1 = &unused1;
    record->stream = reinterpret_cast<Kavrel::Stream*>(&stream);
    record->unused2 = &unused2;
    // Set last, just before the detach, with the seen flag and the copied contents back at their
    // initial state.
    g_freed = FreedBlockWatch{record};

    EXPECT_TRUE(Enter(DLL_THREAD_DETACH));

    // Has to be checked first: without a captured block, the contents would still be the initial
    // empty record and the checks below would prove nothing.
    ASSERT_TRUE(g_freed.seen) << "the record went back to the heap";
    EXPECT_EQ(g_freed.contents.address, nullptr);
    EXPECT_EQ(g_freed.contents.unused1, nullptr);
    EXPECT_EQ(g_freed.contents.stream, nullptr);
    EXPECT_EQ(g_freed.contents.unused2, nullptr);
    EXPECT_EQ(KavrelFax::CurrentChannelRecord(), nullptr);
}

TEST_F(EntryFunction, RecordsBelongToTheirThreads) {
    ASSERT_TRUE(KavrelFax::EnsureChannelRecord());
    KavrelFax::ChannelRecord* mine = KavrelFax::CurrentChannelRecord();
    KavrelFax::ChannelRecord* theirs = nullptr;
    std::thread([&] {
        KavrelFax::EnsureChannelRecord();
        theirs = KavrelFax::CurrentChannelRecord();
        // The thread frees its own record because no thread detach reaches an executable's
        // DllMain. The pointer kept in theirs is only compared afterwards. Both records existed at
        // once, so their addresses must differ.
        KavrelFax::FreeChannelRecord();
    }).join();

    EXPECT_NE(theirs, nullptr);
    EXPECT_NE(theirs, mine);
    EXPECT_EQ(KavrelFax::CurrentChannelRecord(), mine);
}

TEST_F(EntryFunction, ProcessDetachFreesTheIndexButNoRecord) {
    ASSERT_TRUE(KavrelFax::EnsureChannelRecord());
    // Kept in a local because the record cannot be reached through TLS after process detach.
    auto* record = KavrelFax::CurrentChannelRecord();

    EXPECT_TRUE(Enter(DLL_PROCESS_DETACH));

    EXPECT_EQ(KavrelFax::ChannelTlsIndex(), TLS_OUT_OF_INDEXES);
    EXPECT_EQ(KavrelFax::CurrentChannelRecord(), nullptr);
    EXPECT_FALSE(Enter(DLL_PROCESS_DETACH)) << "no index to free";
    EXPECT_FALSE(KavrelFax::EnsureChannelRecord()) << "no index, no record";
    EXPECT_FALSE(Enter(DLL_THREAD_ATTACH));
    delete record;  // the record left behind at process detach, given back by the test
    // Attaches again so that TearDown finds the state it expects, with an index to release.
    ASSERT_TRUE(Enter(DLL_PROCESS_ATTACH));
}

// Uses no fixture, since the fixture's own attach would need a free index.
TEST(EntryFunctionWithoutIndexes, ProcessAttachFailsWhenNoIndexIsLeft) {
    std::vector<DWORD> taken;
    for (DWORD index = ::TlsAlloc(); index != TLS_OUT_OF_INDEXES; index = ::TlsAlloc()) taken.push_back(index);

    // Results are stored and the indexes given back before any check, so the checks run with TLS
    // indexes available again.
    const BOOL attached = Enter(DLL_PROCESS_ATTACH);
    const DWORD index = KavrelFax::ChannelTlsIndex();

    for (DWORD held : taken) ::TlsFree(held);
    EXPECT_FALSE(attached);
    EXPECT_EQ(index, TLS_OUT_OF_INDEXES);
    // Still fails although indexes are free by now, because only process attach takes one.
    EXPECT_FALSE(KavrelFax::EnsureChannelRecord());
}

}  // namespace
