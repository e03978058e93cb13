// The registry as a user can leave it: every value the library reads, at every level it
// reads it, with data of every type and of sizes up to 64 KiB; log file names that
// cannot work; source-file subkeys with the longest names; keys deleted and made again
// while the library polls. The library must go on moving bytes, and what it refuses
// must show only as lines not written.
#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "tests/hardening/FuzzInput.h"
#include "tests/hardening/HardeningSupport.h"
#include "tests/hardening/LoopProbe.h"
#include "tests/logging/LoggingRegistry.h"
#include "tests/support/DebugOutputCapture.h"
#include "tests/support/LogFileReader.h"
#include "tests/support/ProgramFile.h"
#include "tools/common/ProductLibrary.h"

namespace Hardening {
namespace {

using LoggingTests::DeleteTree;
using LoggingTests::DeleteValue;
using LoggingTests::ExecutableKey;
using LoggingTests::WriteDword;
using LoggingTests::WriteText;
using LoggingTests::WriteValue;
using Tools::ProductLibrary;
using RegistryCase = ConfiguredCase;

// --- every value, every type, every size ---

struct ValueSite {
    const wchar_t* name;
    std::wstring key;  // relative to the logging root
};

std::vector<ValueSite> EverySite() {
    const std::wstring executable = ExecutableKey();
    const std::wstring module = ModuleKey();
    const std::wstring source = module + L"\\" + kSourceFile;
    std::vector<ValueSite> sites = {{L"LogParmsPollTime", L""},
                                    {L"ExtMonitorCLSID", executable},
                                    {L"ExtMonitorFlags", executable},
                                    {L"ExtMonitorParmFile", executable}};
    for (const std::wstring& level : {std::wstring(), executable, module, source}) {
        for (const wchar_t* name : {L"LogInfoDetailLevel", L"LogCategories", L"LogOptions", L"LogFileName"})
            sites.push_back({name, level});
    }
    return sites;
}

constexpr DWORD kEveryType[] = {REG_NONE,
                                REG_SZ,
                                REG_EXPAND_SZ,
                                REG_BINARY,
                                REG_DWORD,
                                REG_DWORD_BIG_ENDIAN,
                                REG_LINK,
                                REG_MULTI_SZ,
                                REG_RESOURCE_LIST,
                                REG_FULL_RESOURCE_DESCRIPTOR,
                                REG_RESOURCE_REQUIREMENTS_LIST,
                                REG_QWORD};
constexpr size_t kMaxValueBytes = 64 * 1024;
constexpr int kFuzzRounds = 120;  // every site meets every type ten times

bool IsText(DWORD type) { return type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ; }

// Random data; a log file name of text type stays inside the scratch folder, so that a
// name the library accepts makes its files there and nowhere else.
std::vector<unsigned char> MakeData(FuzzSource& fuzz, const ValueSite& site, DWORD type, const ScratchFolder& folder) {
    const size_t bytes = fuzz.Length(kMaxValueBytes);
    if (!IsText(type) || std::wstring(site.name) != L"LogFileName") return fuzz.Data(bytes);
    std::wstring name = fuzz.Text(bytes / sizeof(wchar_t), L"abcXYZ.%_ -");
    for (wchar_t& c : name) {
        if (c == L'\\' || c == L'/' || c == L':') c = L'_';
    }
    std::wstring text = folder / name;
    if (fuzz.Chance(2)) text += L'\0';  // with or without its terminating zero
    const auto* raw = reinterpret_cast<const unsigned char*>(text.data());
    return std::vector<unsigned char>(raw, raw + text.size() * sizeof(wchar_t));
}

TEST_F(RegistryCase, EveryValueOfEveryTypeAndSize) {
    ScratchFolder folder;
    FuzzSource fuzz;
    const std::vector<ValueSite> sites = EverySite();
    for (int round = 0; round < kFuzzRounds; ++round) {
        for (size_t s = 0; s < sites.size(); ++s) {
            const DWORD type = kEveryType[(round + s) % std::size(kEveryType)];
            const std::vector<unsigned char> data = MakeData(fuzz, sites[s], type, folder);
            ASSERT_TRUE(WriteValue(sites[s].key, sites[s].name, type, data.data(), static_cast<DWORD>(data.size())))
                << "round " << round;
        }
        {
            ProductLibrary dll(TrelwinTest::ProgramFolder());  // a fresh module polls at its first enable test
            ASSERT_TRUE(dll.Loaded());
            ExpectLoopRoundTrip(dll, "round " + std::to_string(round));
        }
        Clean();
    }
}

// --- log file names that cannot work ---

struct UnusableName {
    const char* what;
    std::wstring name;      // as configured
    bool reachesTheFile;    // false: refused before any open, so no open failure is shown
    std::wstring mustStay;  // a file whose content must not change, or empty
};

TEST_F(RegistryCase, UnusableLogFileNamesDropLinesCleanly) {
    ScratchFolder folder;
    const std::wstring longText(300, L'q');
    ASSERT_TRUE(::SetEnvironmentVariableW(L"HARDENING_LONG", longText.c_str()));
    const std::wstring readOnly = folder / L"readonly.log";
    {
        OrvikUtils::UniqueFile file(::CreateFileW(readOnly.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                                  FILE_ATTRIBUTE_READONLY, nullptr));
        DWORD written = 0;
        ASSERT_TRUE(::WriteFile(file.get(), "keep", 4, &written, nullptr));
    }
    ASSERT_TRUE(::CreateDirectoryW((folder / L"a-folder").c_str(), nullptr));
    const UnusableName cases[] = {
        {"expansion past 260 characters", folder / L"%HARDENING_LONG%.log", false, L""},
        {"a name of 300 characters", folder / longText, false, L""},
        {"invalid path characters", folder / L"bad<|>?*\".log", true, L""},
        {"a folder", folder / L"a-folder", true, L""},
        {"a missing drive", L"Q:\\missing\\hardening.log", true, L""},
        {"a read-only file", readOnly, true, readOnly},
    };
    const bool readOnlyEnforced = ReadOnlyIsEnforced(readOnly);
    for (const UnusableName& row : cases) {
        if (!row.mustStay.empty() && !readOnlyEnforced) {
            std::cout << "[ NOTE     ] " << row.what << ": the platform writes read-only files here, row left out\n";
            continue;
        }
        LogEntriesAndExitsTo(row.name);
        TrelwinTest::CDebugOutputCapture debugger;
        {
            ProductLibrary dll(TrelwinTest::ProgramFolder());
            ASSERT_TRUE(dll.Loaded());
            ExpectLoopRoundTrip(dll, row.what);
        }
        const std::wstring shown = debugger.Text();
        EXPECT_EQ(row.reachesTheFile, shown.find(kOpenFailure) != std::wstring::npos) << row.what;
        if (!row.mustStay.empty()) {
            EXPECT_EQ("keep", TrelwinTest::ReadFileBytes(row.mustStay)) << row.what;
        }
        Clean();
    }
    EXPECT_TRUE(::GetFileAttributesW((folder / L"a-folder").c_str()) & FILE_ATTRIBUTE_DIRECTORY);
    // A cut name would have made a file of the first 260 characters somewhere.
    WIN32_FIND_DATAW found;
    HANDLE search = ::FindFirstFileW((folder / L"qqqq*").c_str(), &found);
    EXPECT_EQ(INVALID_HANDLE_VALUE, search) << "a file of a cut name was made";
    if (search != INVALID_HANDLE_VALUE) ::FindClose(search);
    ::SetEnvironmentVariableW(L"HARDENING_LONG", nullptr);
}

// --- subkey names of the longest kind ---

constexpr int kLongSubkeys = 12;
constexpr size_t kLongestKeyName = 255;

TEST_F(RegistryCase, SourceFileSubkeysWithNamesOf255Characters) {
    ScratchFolder folder;
    FuzzSource fuzz;
    for (int i = 0; i < kLongSubkeys; ++i) {
        std::wstring name = fuzz.Text(kLongestKeyName, L"abcdefXYZ_.-");
        for (wchar_t& c : name) {
            if (c == L'\\' || c < L' ') c = L'_';
        }
        const std::wstring subkey = ModuleKey() + L"\\" + name;
        ASSERT_TRUE(WriteDword(subkey, L"LogCategories", kEntryAndExit)) << "subkey " << i;
        ASSERT_TRUE(WriteText(subkey, L"LogFileName", folder / (L"long" + std::to_wstring(i) + L".log")));
    }
    // The bulk channel's own subkey comes last, so its settings are read only if the
    // enumeration got past every long name.
    const std::wstring logFile = folder / L"faxcompio.log";
    ASSERT_TRUE(WriteDword(ModuleKey(), L"LogCategories", 0));
    ASSERT_TRUE(WriteDword(ModuleKey() + L"\\" + kSourceFile, L"LogCategories", kEntryAndExit));
    ASSERT_TRUE(WriteText(ModuleKey() + L"\\" + kSourceFile, L"LogFileName", logFile));
    {
        ProductLibrary dll(TrelwinTest::ProgramFolder());
        ASSERT_TRUE(dll.Loaded());
        ExpectLoopRoundTrip(dll, "long subkeys");
    }
    EXPECT_NE(std::wstring::npos, TrelwinTest::ReadLogText(logFile).find(kEntryText));
}

// --- keys deleted and made again while the library polls ---

constexpr DWORD kChurnMs = 3000;
constexpr DWORD kPollSeconds = 1;

TEST_F(RegistryCase, KeysDeletedAndMadeAgainDuringPolling) {
    ScratchFolder folder;
    ASSERT_TRUE(WriteDword(L"", L"LogParmsPollTime", kPollSeconds));
    LogEntriesAndExitsTo(folder / L"churn-a.log");
    ProductLibrary dll(TrelwinTest::ProgramFolder());
    ASSERT_TRUE(dll.Loaded());

    std::atomic<bool> churning{true};
    std::thread churn([&] {
        FuzzSource fuzz;
        const DWORD end = ::GetTickCount() + kChurnMs;
        for (int i = 0; static_cast<LONG>(::GetTickCount() - end) < 0; ++i) {
            DeleteTree(ExecutableKey());
            if (fuzz.Chance(4)) DeleteValue(L"", L"LogParmsPollTime");
            ::Sleep(fuzz.Number(0, 20));
            WriteDword(L"", L"LogParmsPollTime", kPollSeconds);
            LogEntriesAndExitsTo(folder / (i % 2 ? L"churn-a.log" : L"churn-b.log"));
            ::Sleep(fuzz.Number(0, 20));
        }
        churning = false;
    });
    for (int i = 0; churning; ++i) ExpectLoopRoundTrip(dll, "call " + std::to_string(i) + " while churning");
    churn.join();

    // Settled: the next poll finds the last settings and lines reach their file.
    const std::wstring settled = folder / L"settled.log";
    DeleteTree(ExecutableKey());
    LogEntriesAndExitsTo(settled);
    ::Sleep(kPollSeconds * 1000 + 200);
    ExpectLoopRoundTrip(dll, "after the churn");
    EXPECT_NE(std::wstring::npos, TrelwinTest::ReadLogText(settled).find(kEntryText));
}

}  // namespace
}  // namespace Hardening
