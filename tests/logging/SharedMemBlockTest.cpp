// The named settings blocks: names, sharing by attach count, the 50 ms waits,
// Lock/Unlock, and the content each block is made with.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>

#include "logging/ExtMonitor.h"
#include "logging/LogModule.h"
#include "logging/ModuleBaseName.h"
#include "logging/RegValues.h"
#include "logging/SharedMemBlock.h"
#include "tests/logging/NamedObjects.h"
#include "tests/support/ProgramFile.h"
#include "utils/Handles.h"

using namespace OrvikLogging;
using LoggingTests::BlockObjectName;
using LoggingTests::CMutexHolder;
using LoggingTests::OtherThreadCanTake;
using TrelwinTest::ProgramBaseName;

namespace {

// A content whose destruction the tests can count.
struct CCountedContent : CSharedMemBlockBase {
    // The counters belong to the program, not to one block, so they run on from test to test. A
    // test that checks one sets it to 0 first.
    static int constructed;
    static int destroyed;
    CCountedContent() { ++constructed; }
    ~CCountedContent() { ++destroyed; }
    // Written through one view and read through another, to show that both see the same memory.
    uint32_t marker = 0;
};
int CCountedContent::constructed = 0;
int CCountedContent::destroyed = 0;
// This word becomes part of the names of the block's mapping and mutex, so tests that look those
// objects up must pass the same word to BlockObjectName.
inline constexpr wchar_t kCountedWord[] = L"CountedTest";
using CountedBlock = CSharedMemBlock<CCountedContent, kCountedWord, 64>;

// Copies the bytes out instead of casting the pointer, so the offset needs no alignment and no
// object of type T has to exist there. The layout tests can then check raw offsets without relying
// on member names.
template <typename T>
T ReadAt(const void* base, size_t offset) {
    T value;
    std::memcpy(&value, static_cast<const char*>(base) + offset, sizeof(T));
    return value;
}

}  // namespace

TEST(ModuleBaseName, IsTheFileNameOfTheModuleCarryingTheLibraryWithoutExtension) {
    std::wstring name;
    GetOwnModuleBaseName(name);
    EXPECT_EQ(ProgramBaseName(), name);
}

TEST(SharedMemBlock, SecondAttachSharesTheContentAndTheLastDetachDestroysIt) {
    CCountedContent::constructed = CCountedContent::destroyed = 0;
    std::wstring mappingName = BlockObjectName(ProgramBaseName(), kCountedWord, L"MappedFile");
    CountedBlock first;
    CountedBlock second;
    CCountedContent* firstView = first.Attach();
    ASSERT_NE(nullptr, firstView);
    // A second construction would put marker back to 0, so this value shows whether the next
    // attach left the content alone.
    firstView->marker = 0xC0FFEE;
    CCountedContent* secondView = second.Attach();
    ASSERT_NE(nullptr, secondView);
    EXPECT_EQ(1, CCountedContent::constructed) << "the second attach must not reinitialise";
    EXPECT_EQ(0xC0FFEEu, secondView->marker);
    EXPECT_EQ(2, secondView->attachCount);

    // The count goes from 2 to 1, so the content has to survive. From here on it may be reached
    // only through secondView, as first has given up its view.
    first.Detach();
    EXPECT_EQ(nullptr, first.View());
    EXPECT_EQ(0, CCountedContent::destroyed);
    EXPECT_EQ(1, secondView->attachCount);
    EXPECT_EQ(0xC0FFEEu, secondView->marker);

    // The count reaches 0 and the content goes, so secondView must not be read any more. The
    // static counter can still tell what happened.
    second.Detach();
    EXPECT_EQ(1, CCountedContent::destroyed);
    // Windows drops the name of a mapping when its last handle is closed, so a name still found
    // here would mean that a handle was left open.
    EXPECT_FALSE(LoggingTests::MappingExists(mappingName));
}

TEST(SharedMemBlock, MutexHeldElsewhereDuringAttachLeavesNoView) {
    std::wstring mutexName = BlockObjectName(ProgramBaseName(), kCountedWord, L"Lock");
    CountedBlock block;
    {
        CMutexHolder holder(mutexName);
        EXPECT_EQ(nullptr, block.Attach());
    }
    // The holder is gone by now, so the null from Lock below comes from the missing view and not
    // from a failed wait.
    EXPECT_EQ(nullptr, block.View());
    EXPECT_EQ(nullptr, block.Lock().get()) << "a block never attached has no view, even with its mutex had";
    // Detach must also cope with a block that has no view.
    block.Detach();
}

TEST(SharedMemBlock, LockTwiceWaitsOnceAndTheFirstHoldGivesTheMutexBack) {
    std::wstring mutexName = BlockObjectName(ProgramBaseName(), kCountedWord, L"Lock");
    CountedBlock block;
    ASSERT_NE(nullptr, block.Attach());
    // Lock returns an owning hold: get() gives the content, or null on failure, and ending the
    // hold gives the mutex back if that hold took it.
    auto first = block.Lock();
    ASSERT_NE(nullptr, first.get());
    auto second = block.Lock();
    ASSERT_NE(nullptr, second.get());
    // The question has to be put from another thread, because Windows lets the owning thread take
    // its own mutex again.
    EXPECT_FALSE(OtherThreadCanTake(mutexName));
    // Windows counts repeated waits by the owner. Had the second Lock waited too, one release
    // would leave the mutex owned and the next check would fail.
    first.reset();
    EXPECT_TRUE(OtherThreadCanTake(mutexName));
    second.reset();  // the second hold has nothing to give back
    EXPECT_TRUE(OtherThreadCanTake(mutexName));
    block.Detach();
}

TEST(SharedMemBlock, LockFailsWhileTheMutexIsHeldElsewhereAndWorksAgainAfter) {
    std::wstring mutexName = BlockObjectName(ProgramBaseName(), kCountedWord, L"Lock");
    CountedBlock block;
    ASSERT_NE(nullptr, block.Attach());
    {
        CMutexHolder holder(mutexName);
        EXPECT_EQ(nullptr, block.Lock().get());
    }
    // The hold is a temporary that ends with this statement, so the mutex is free again for the
    // check below.
    EXPECT_NE(nullptr, block.Lock().get());
    EXPECT_TRUE(OtherThreadCanTake(mutexName));
    block.Detach();
}

// A wait that finds the mutex abandoned (its holder ended without giving it back) owns
// it; counted as a failed wait, it must still be given back, or no other thread could
// ever take it again.
TEST(SharedMemBlock, AbandonedMutexFailsThatOneWaitAndIsGivenBack) {
    std::wstring mutexName = BlockObjectName(ProgramBaseName(), kCountedWord, L"Lock");
    CountedBlock block;
    ASSERT_NE(nullptr, block.Attach());
    // The join matters: Windows marks the mutex abandoned when the owning thread ends, so Lock
    // must not run before that. The block's own handle keeps the mutex in existence after the
    // thread closes its handle.
    std::thread([&] {
        HANDLE mutex = ::OpenMutexW(SYNCHRONIZE | MUTEX_MODIFY_STATE, FALSE, mutexName.c_str());
        ASSERT_EQ(WAIT_OBJECT_0, ::WaitForSingleObject(mutex, 0));
        ::CloseHandle(mutex);  // ends holding it: abandoned
    }).join();

    EXPECT_EQ(nullptr, block.Lock().get()) << "an abandoned mutex counts as a failed wait";
    EXPECT_TRUE(OtherThreadCanTake(mutexName)) << "the abandoned mutex is given back";
    // Windows reports an abandoned mutex to one wait only; after the release it behaves like any
    // other.
    EXPECT_NE(nullptr, block.Lock().get()) << "the next wait succeeds";
    EXPECT_TRUE(OtherThreadCanTake(mutexName));
    block.Detach();
    EXPECT_EQ(nullptr, block.View());
}

TEST(SharedMemBlock, DetachWithTheMutexHeldElsewhereKeepsTheCountAndTheView) {
    CCountedContent::destroyed = 0;
    std::wstring mutexName = BlockObjectName(ProgramBaseName(), kCountedWord, L"Lock");
    CountedBlock block;
    CCountedContent* view = block.Attach();
    ASSERT_NE(nullptr, view);
    {
        CMutexHolder holder(mutexName);
        // Changing the count needs the mutex. When the wait fails, Detach leaves count and view as
        // they were, so that a later call can finish the work.
        block.Detach();
    }
    EXPECT_EQ(view, block.View());
    EXPECT_EQ(1, view->attachCount);
    EXPECT_EQ(0, CCountedContent::destroyed);
    block.Detach();
    EXPECT_EQ(1, CCountedContent::destroyed);
}

TEST(SharedMemBlock, RegValuesBlockIsMadeAsItsLayoutSays) {
    RegValuesBlock block;
    CRegValues* view = block.Attach();
    ASSERT_NE(nullptr, view);
    std::wstring exe = ProgramBaseName() + L".exe";
    EXPECT_EQ(1, ReadAt<int32_t>(view, 0));
    // A text takes 28 bytes, with its length at +16 and its capacity at +20. The first one starts
    // at 4, so its length is at 20 and the next text starts at 32.
    EXPECT_EQ(exe.size(), ReadAt<uint32_t>(view, 4 + 16));
    EXPECT_EQ(exe, view->executableFileName.str());
    for (size_t offset : {32 + 16, 60, 64, 68, 72, 80, 84, 88, 96, 104 + 16, 132 + 16, 160})
        EXPECT_EQ(0u, ReadAt<uint32_t>(view, offset)) << "offset " << offset;
    // An empty text has the inline capacity of 7. The text at 4 is left out, since its capacity
    // depends on the length of the program's name.
    for (size_t textOffset : {32, 104, 132}) EXPECT_EQ(7u, ReadAt<uint32_t>(view, textOffset + 20));
    EXPECT_EQ(0, ReadAt<uint8_t>(view, 100));
    block.Detach();
}

TEST(SharedMemBlock, ExtMonitorBlockIsMadeAsItsLayoutSays) {
    ExtMonitorBlock block;
    CExtMonitorSettings* view = block.Attach();
    ASSERT_NE(nullptr, view);
    EXPECT_NE(0u, ReadAt<uint32_t>(view, 0)) << "table of virtual operations";
    // The table pointer fills the first four bytes, so the attach count is at 4 here and not at 0
    // as in the other block.
    EXPECT_EQ(1, ReadAt<int32_t>(view, 4));
    for (size_t offset : {8, 12, 16, 20 + 16, 48 + 16, 76}) EXPECT_EQ(0u, ReadAt<uint32_t>(view, offset)) << offset;
    for (size_t textOffset : {20, 48}) EXPECT_EQ(7u, ReadAt<uint32_t>(view, textOffset + 20));
    EXPECT_FALSE(view->IsConnected());
    block.Detach();
}

TEST(BlockText, InlineUpToSevenCharactersElseHeap) {
    struct Case {
        std::wstring text;
        uint32_t capacity;
    } cases[] = {{L"", 7}, {L"abcdefg", 7}, {L"abcdefgh", 8}, {std::wstring(300, L'x'), 300}};
    for (const Case& c : cases) {
        CBlockText text;
        text.Assign(c.text);
        EXPECT_EQ(c.text, text.str());
        EXPECT_EQ(c.text.size(), text.size());
        EXPECT_EQ(c.capacity, text.capacity());
        EXPECT_EQ(L'\0', text.c_str()[text.size()]);
        // Inline characters start at the address of the object itself, so equal pointers mean that
        // no heap buffer is in use.
        EXPECT_EQ(c.capacity <= 7, text.c_str() == reinterpret_cast<const wchar_t*>(&text)) << c.text.size();
    }
}

TEST(BlockText, ReassignKeepsOrGrowsTheBufferAndReleaseEmptiesIt) {
    CBlockText text;
    text.Assign(std::wstring(20, L'a'));
    text.Assign(L"short", 5);
    EXPECT_EQ(L"short", text.str());
    EXPECT_EQ(20u, text.capacity()) << "a heap buffer is kept for a shorter text";
    // Source and target overlap: three characters from index 1 of "short" give "hor", which is
    // right only if they are moved before being overwritten.
    text.Assign(text.c_str() + 1, 3);  // a source inside the text itself
    EXPECT_EQ(L"hor", text.str());
    EXPECT_TRUE(text.Equals(L"hor", 3));
    EXPECT_FALSE(text.Equals(L"Hor", 3));
    EXPECT_FALSE(text.Equals(L"ho", 2));
    text.Release();
    EXPECT_TRUE(text.empty());
    EXPECT_EQ(7u, text.capacity());
}

TEST(SourceFileMap, KeepsNamesOrderedAndFindsOnlyExactNames) {
    RegValuesBlock block;
    CRegValues* view = block.Attach();
    ASSERT_NE(nullptr, view);
    const wchar_t* names[] = {L"stringutils", L"faxcompio", L"a-very-long-source-name", L"b"};
    for (const wchar_t* name : names) view->sourceFiles.Store(name, wcslen(name), new CSettingsRecord());
    ASSERT_EQ(4u, view->sourceFiles.size());
    // Strictly ascending neighbours prove the order and also rule out duplicates.
    for (size_t i = 1; i < view->sourceFiles.size(); ++i)
        EXPECT_LT(view->sourceFiles[i - 1].name.str(), view->sourceFiles[i].name.str());
    EXPECT_NE(nullptr, view->sourceFiles.Find(L"faxcompio", 9));
    EXPECT_EQ(nullptr, view->sourceFiles.Find(L"FaxCompIO", 9));
    // A stored name that merely begins with the text asked for is no match.
    EXPECT_EQ(nullptr, view->sourceFiles.Find(L"faxcomp", 7));
    block.Detach();  // the last detach deletes the records
}
