// The log module: construction, Initialize, identity texts, the blocks it shares
// with other modules of the same name, and teardown.
#include <windows.h>

#include <gtest/gtest.h>

#include <cwctype>
#include <memory>
#include <new>
#include <string>
#include <thread>

#include "logging/LogModule.h"
#include "logging/RegistryConfig.h"
#include "tests/logging/NamedObjects.h"
#include "tests/support/ProgramFile.h"
#include "tests/support/ProgramStart.h"
#include "utils/Handles.h"

using namespace OrvikLogging;
using LoggingTests::BlockObjectName;
using LoggingTests::CMutexHolder;
using TrelwinTest::ProgramBaseName;

namespace {

// The length is tested first, so the fixed indexes below, up to 19, stay inside the string.
bool LooksLikeBuildStamp(const std::wstring& stamp) {
    // "Mmm dd yyyy hh:mm:ss", the day blank-padded as the compiler writes it.
    if (stamp.size() != 20 || stamp[3] != L' ' || stamp[6] != L' ' || stamp[11] != L' ') return false;
    if (!std::iswupper(stamp[0]) || stamp[14] != L':' || stamp[17] != L':') return false;
    // Index 4 is left out because a day below ten has a blank there, while index 5 holds a digit
    // either way.
    for (size_t digit : {5, 7, 8, 9, 10, 12, 13, 15, 16, 18, 19})
        if (!std::iswdigit(stamp[digit])) return false;
    return true;
}

}  // namespace

TEST(LogModule, NameIsTakenAsGivenOrElseFromTheOwnFileName) {
    struct Case {
        const char* given;
        std::wstring expected;
    } cases[] = {{"KavrelFaxAPI", L"KavrelFaxAPI"}, {"", ProgramBaseName()}, {nullptr, ProgramBaseName()}};
    for (const Case& c : cases) {
        // The module lives for one pass only, so its blocks are released before the next case
        // constructs another under the same file name.
        CLogModule module(c.given);
        EXPECT_TRUE(module.ready);
        EXPECT_EQ(c.expected, module.moduleName) << (c.given ? c.given : "(null)");
    }
}

TEST(LogModule, InitializeSetsTheIdentityAndTheStartingState) {
    CLogModule module("ModuleState");
    ASSERT_TRUE(module.ready);
    EXPECT_EQ(L"[" + std::to_wstring(::GetCurrentProcessId()) + L"] ", module.processPrefix);
    EXPECT_EQ(ProgramBaseName() + L".exe", module.executableFileName);
    EXPECT_TRUE(LooksLikeBuildStamp(module.buildStamp))
        << std::string(module.buildStamp.begin(), module.buildStamp.end());
    EXPECT_EQ(30000u, module.pollIntervalMs);
    EXPECT_EQ(0, module.lastLineCounter);
    EXPECT_TRUE(module.lock.IsInitialized());
    EXPECT_TRUE(module.commit.HoldWriter().State().unwrittenLines.empty());
    ASSERT_NE(nullptr, module.defaultSettings);
    const CSettingsRecord& fresh = *module.defaultSettings;
    EXPECT_TRUE(fresh.pending);
    EXPECT_EQ(0u, fresh.keyTimeLow | fresh.keyTimeHigh | fresh.detailLevel | fresh.categoryMask | fresh.options);
    EXPECT_EQ(nullptr, fresh.logFile);
    EXPECT_NE(nullptr, module.settingsBlock.View());
    EXPECT_NE(nullptr, module.monitorBlock.View());
}

TEST(LogModule, ResetDefaultSettingsIsTheSecondVirtualOperationAndKeepsPending) {
    CLogModule module("ModuleReset");
    // The assignment below gives each field a value that differs from a fresh record, pending
    // included, so a field that the reset skips or wrongly touches shows up.
    CLogFileRecord logFile;
    *module.defaultSettings = CSettingsRecord{1, 2, 3, 4, 5, &logFile, false};
    CLogModule* base = &module;
    base->ResetDefaultSettings();
    const CSettingsRecord& reset = *module.defaultSettings;
    EXPECT_EQ(0u, reset.keyTimeLow | reset.keyTimeHigh | reset.detailLevel | reset.categoryMask | reset.options);
    EXPECT_EQ(nullptr, reset.logFile);
    // A fresh record starts with pending true, so false here means the reset kept the value
    // assigned above and did not rebuild the whole record.
    EXPECT_FALSE(reset.pending);
}

TEST(LogModule, ModulesOfOneFileShareBothBlocksUntilTheLastGoes) {
    std::wstring base = ProgramBaseName();
    // The two module names differ on purpose: the shared blocks are named after the program file,
    // so both modules still attach to the same pair and each count reaches 2.
    auto first = std::make_unique<CLogModule>("ShareFirst");
    auto second = std::make_unique<CLogModule>("ShareSecond");
    ASSERT_NE(nullptr, first->settingsBlock.View());
    EXPECT_EQ(2, second->settingsBlock.View()->attachCount);
    EXPECT_EQ(2, second->monitorBlock.View()->attachCount);
    // Written through the first module's view and read through the second's after the first is
    // destroyed, which shows that the memory is common and outlives the module that filled it.
    first->settingsBlock.View()->spareIndentation.Assign(L"    ", 4);
    EXPECT_TRUE(LoggingTests::AllBlockObjects(base, true));

    first.reset();
    EXPECT_EQ(1, second->settingsBlock.View()->attachCount);
    EXPECT_EQ(L"    ", second->settingsBlock.View()->spareIndentation.str());
    EXPECT_TRUE(LoggingTests::AllBlockObjects(base, true));

    second.reset();
    EXPECT_TRUE(LoggingTests::AllBlockObjects(base, false));
}

// The last check asks from another thread because a Win32 mutex lets its owning thread take it
// again, so a mutex left held here would go unnoticed on this thread.
TEST(LogModule, SettingsMutexHeldDuringInitializeSilencesTheModuleForItsLife) {
    std::unique_ptr<CLogModule> module;
    {
        // The mutex is held only while the module is constructed. The checks run after its
        // release, so the missing view is a lasting result of Initialize and not of a mutex still
        // held.
        CMutexHolder holder(BlockObjectName(ProgramBaseName(), kRegValuesWord, L"Lock"));
        module = std::make_unique<CLogModule>("HeldAtStart");
    }
    EXPECT_TRUE(module->ready);
    EXPECT_EQ(nullptr, module->settingsBlock.View());
    EXPECT_NE(nullptr, module->monitorBlock.View()) << "the other block is not affected";
    const auto hold = module->lock.Enter();
    // Starts as a valid pointer, so the null found afterwards must have been written by
    // IsLineEnabled. All flag bits are set, yet the line is refused.
    CSettingsRecord* governing = module->defaultSettings;
    EXPECT_FALSE(IsLineEnabled(*module, nullptr, 0xFFFFFFFF, &governing));
    EXPECT_EQ(nullptr, governing);
    // The enable test had the mutex but no view: it must still give the mutex back,
    // or every other copy of the same name would wait for it in vain.
    EXPECT_TRUE(LoggingTests::OtherThreadCanTake(BlockObjectName(ProgramBaseName(), kRegValuesWord, L"Lock")));
}

TEST(LogModule, TeardownClearsReadyAndGivesEveryHandleBack) {
    // Both counts bracket the module's whole life, so any handle opened in between and still open
    // at the second count breaks the equality, including one opened by a test helper.
    DWORD before = 0;
    ASSERT_TRUE(::GetProcessHandleCount(::GetCurrentProcess(), &before));
    // The module is placed in local storage so that its destructor can be called by hand at a
    // chosen point. Nothing else destroys it.
    alignas(CLogModule) unsigned char storage[sizeof(CLogModule)];
    CLogModule* module = new (storage) CLogModule("Teardown");
    ASSERT_TRUE(module->ready);
    volatile bool* readyFlag = &module->ready;
    EXPECT_TRUE(LoggingTests::AllBlockObjects(ProgramBaseName(), true));
    module->~CLogModule();
    bool readyAfter = *readyFlag;
    EXPECT_FALSE(readyAfter);
    EXPECT_TRUE(LoggingTests::AllBlockObjects(ProgramBaseName(), false));
    DWORD after = 0;
    ASSERT_TRUE(::GetProcessHandleCount(::GetCurrentProcess(), &after));
    EXPECT_EQ(before, after);
}

// Run only as the child of the next test: a module of the same file in another
// process, beside the parent's module.
TEST(LogModuleChild, DISABLED_ModuleInAnotherProcess) {
    wchar_t parent[32] = {};
    ASSERT_NE(0u, ::GetEnvironmentVariableW(L"ORVIK_PARENT_PID", parent, 32));
    std::wstring parentName = ProgramBaseName() + L"[" + parent + L"]" + kRegValuesWord + L"MappedFile";
    ASSERT_TRUE(LoggingTests::MappingExists(parentName)) << "the parent's block is there";
    CLogModule module("OtherProcess");
    ASSERT_NE(nullptr, module.settingsBlock.View());
    EXPECT_EQ(1, module.settingsBlock.View()->attachCount) << "a block of its own";
    EXPECT_TRUE(module.settingsBlock.View()->spareIndentation.empty());
    module.settingsBlock.View()->spareIndentation.Assign(L"child", 5);
}

TEST(LogModule, SameModuleInAnotherProcessSharesNothing) {
    CLogModule module("ParentProcess");
    ASSERT_NE(nullptr, module.settingsBlock.View());
    module.settingsBlock.View()->spareIndentation.Assign(L"parent", 6);
    // Set before the child starts, because a process receives its environment when it is created.
    ASSERT_TRUE(::SetEnvironmentVariableW(L"ORVIK_PARENT_PID", std::to_wstring(::GetCurrentProcessId()).c_str()));
    OrvikUtils::UniqueHandle child = TrelwinTest::StartProgram(
        TrelwinTest::ProgramPath(), L"--gtest_also_run_disabled_tests --gtest_filter=LogModuleChild.*");
    ASSERT_TRUE(child);
    // A GoogleTest program exits with 0 only if its tests passed, so this carries the child's
    // assertions over to the parent. The wait has no time limit.
    EXPECT_EQ(0, TrelwinTest::ExitCodeWithin(child.get(), INFINITE)) << "the child's checks";
    EXPECT_EQ(1, module.settingsBlock.View()->attachCount);
    EXPECT_EQ(L"parent", module.settingsBlock.View()->spareIndentation.str());
}
