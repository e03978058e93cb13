// With every TLS index taken, the library refuses to load, cleanly: the load fails,
// nothing stays mapped and no handle is left behind.
#include <gtest/gtest.h>

#include <vector>

#include "tests/bulk/BulkLibrary.h"
#include "tests/bulk/DeviceJournal.h"
#include "tests/support/HandleCount.h"
#include "tests/support/ProgramFile.h"

namespace BulkTests {
namespace {

// Holds every TLS index the process can still get but `leftFree`, for as long as it lives.
class TakenTlsIndexes {
public:
    explicit TakenTlsIndexes(size_t leftFree) {
        for (DWORD index = ::TlsAlloc(); index != TLS_OUT_OF_INDEXES; index = ::TlsAlloc()) m_held.push_back(index);
        for (size_t i = 0; i < leftFree && !m_held.empty(); ++i) {
            ::TlsFree(m_held.back());
            m_held.pop_back();
        }
    }
    ~TakenTlsIndexes() {
        for (DWORD index : m_held) ::TlsFree(index);
    }
    size_t Count() const { return m_held.size(); }

private:
    std::vector<DWORD> m_held;
};

// How many TLS indexes are left when the library is loaded: fewer than its runtime and
// its channel records need.
class TlsExhaustion : public ::testing::TestWithParam<size_t> {};

TEST_P(TlsExhaustion, LoadFailsCleanlyAndLeavesNothingBehind) {
    DeviceJournal device;
    device.Reset();
    { BulkLibrary warmUp; }  // first load pays for one-time system set-up
    const DWORD handlesBefore = TrelwinTest::ProcessHandleCount();
    const size_t freeIndexes = TakenTlsIndexes(0).Count();
    const std::wstring path = TrelwinTest::BesideProgram(L"trelwinfax32.dll");
    {
        TakenTlsIndexes taken(GetParam());
        ASSERT_GT(taken.Count(), 0u);

        HMODULE module = ::LoadLibraryW(path.c_str());
        const DWORD error = ::GetLastError();

        EXPECT_EQ(module, nullptr);
        EXPECT_EQ(error, static_cast<DWORD>(ERROR_DLL_INIT_FAILED));
        if (module != nullptr) ::FreeLibrary(module);
        EXPECT_EQ(::GetModuleHandleW(L"trelwinfax32.dll"), nullptr) << "the failed load stays unmapped";
    }
    EXPECT_EQ(TrelwinTest::ProcessHandleCount(), handlesBefore);
    EXPECT_EQ(TakenTlsIndexes(0).Count(), freeIndexes) << "the failed load kept no TLS index";
    EXPECT_TRUE(device.Calls().empty());

    BulkLibrary again;  // with indexes free again the library loads and works
    EXPECT_TRUE(again.OpenBulk("COM1"));
    EXPECT_TRUE(again.CloseBulk());
}

// A host that loads the library for every job must not run out of TLS indexes: each
// unload gives back what the load took, the runtime's own index included.
TEST(TlsIndexes, EveryUnloadGivesBackWhatTheLoadTook) {
    DeviceJournal device;
    { BulkLibrary warmUp; }  // first load pays for one-time system set-up
    const size_t freeIndexes = TakenTlsIndexes(0).Count();

    for (int cycle = 0; cycle < 3; ++cycle) {
        BulkLibrary bulk;
        EXPECT_TRUE(bulk.OpenBulk("COM1"));
        EXPECT_TRUE(bulk.CloseBulk());
    }

    EXPECT_EQ(TakenTlsIndexes(0).Count(), freeIndexes);
}

INSTANTIATE_TEST_SUITE_P(IndexesLeft, TlsExhaustion, ::testing::Values(size_t{0}, size_t{1}));

}  // namespace
}  // namespace BulkTests
