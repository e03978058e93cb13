// The registry configuration: levels, values and their types, the poll and its
// interval, source-file subkeys, log-file records, and the enable test.
#include <windows.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "logging/LogModule.h"
#include "logging/LogWriter.h"
#include "logging/RegistryConfig.h"
#include "tests/logging/LoggingRegistry.h"
#include "LogFileReader.h"
#include "ProgramStart.h"
#include "TempFolder.h"

using namespace OrvikLogging;
using namespace LoggingTests;

namespace {

// A module with its own module key below this program's executable key.
class RegistryTest : public ::testing::Test {
protected:
    explicit RegistryTest(const char* moduleName = "RegistryCase")
        : m_name(moduleName),
          m_executable(ExecutableKey()),
          m_module(m_executable / std::wstring(m_name.begin(), m_name.end())) {}

    // The tree is deleted before the module is made, so values left by an interrupted run cannot
    // reach its first poll. The two checks let the tests use the block without testing for null.
    void SetUp() override {
        DeleteTree(m_executable.path());
        module = std::make_unique<CLogModule>(m_name.c_str());
        ASSERT_TRUE(module->ready);
        ASSERT_NE(nullptr, module->settingsBlock.View());
    }
    // Ends the module while the registry keys of the fixture still exist.
    void TearDown() override { module.reset(); }

    const std::wstring& ModuleKey() const { return m_module.path(); }
    std::wstring SourceKey(const std::wstring& source) const { return m_module / source; }
    const std::wstring& ExeKey() const { return m_executable.path(); }
    // The block can be shared: a second module of the same name in this program sees the same
    // records and the same poll stamp.
    CRegValues& Block() { return *module->settingsBlock.View(); }
    // The name must be given in lower case, as the records keep it. Null means that no record was
    // made for that subkey.
    CSettingsRecord* Source(const wchar_t* name) { return Block().sourceFiles.Find(name, wcslen(name)); }
    CSettingsRecord& Defaults() { return *module->defaultSettings; }
    CSettingsRecord* Governing(const wchar_t* source) {
        CSettingsRecord* governing = nullptr;
        Enabled(*module, source, 0, &governing);
        return governing;
    }
    // Flags 0 match no category, so the line itself is refused; the call is made for the registry
    // poll that comes with it.
    void Poll() {
        MakePollDue(*module);
        Enabled(*module, nullptr, 0);
    }

    // Members are initialised in the order of declaration: m_module is built from m_name and
    // m_executable and must stay below both.
    std::string m_name;
    CScratchKey m_executable;
    CScratchKey m_module;
    std::unique_ptr<CLogModule> module;
};

// Waits until a key's last-write time is later than `after` by rewriting a value;
// registry times may repeat within one clock tick.
void TouchKeyAfter(const std::wstring& relative, uint32_t afterLow, uint32_t afterHigh) {
    uint64_t after = (static_cast<uint64_t>(afterHigh) << 32) | afterLow;
    for (int attempt = 0; attempt < 1000; ++attempt) {
        WriteDword(relative, L"Touch", static_cast<uint32_t>(attempt));
        OrvikUtils::UniqueKey key;
        ::RegOpenKeyExW(HKEY_CURRENT_USER, LoggingPath(relative).c_str(), 0, KEY_READ, key.put());
        FILETIME written{};
        ::RegQueryInfoKeyW(key.get(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                           nullptr, &written);
        if (((static_cast<uint64_t>(written.dwHighDateTime) << 32) | written.dwLowDateTime) > after) return;
        ::Sleep(1);
    }
}

// A variable of the test program's own, so that expected paths can be written out: a
// configured %ORVIK_KNOWN_FOLDER%\X.log is c:\known logs\orvik\x.log to the library.
bool DefineKnownFolder() { return ::SetEnvironmentVariableW(L"ORVIK_KNOWN_FOLDER", L"C:\\Known Logs\\Orvik") != 0; }

}  // namespace

// --- enable test ---

TEST_F(RegistryTest, CategoryMaskGetsTheLevelBitsAndDecidesByCommonBits) {
    ASSERT_TRUE(WriteDword(ModuleKey(), kCategoriesValue, 0x00000400));
    struct Case {
        uint32_t flags;
        bool wanted;
    } cases[] = {{0x00000400, true},  {0x00000001, true},  {0x00000008, true},  {0x00000C00, true},
                 {0x00000800, false}, {0x00000010, false}, {0x40000000, false}, {0, false}};
    for (const Case& c : cases) {
        CSettingsRecord* governing = nullptr;
        EXPECT_EQ(c.wanted, Enabled(*module, nullptr, c.flags, &governing)) << std::hex << c.flags;
        EXPECT_EQ(module->defaultSettings, governing) << "handed back also when refused";
    }
    EXPECT_EQ(0x0000040Fu, Defaults().categoryMask);
}

TEST_F(RegistryTest, SourceNameIsMatchedExactlyAgainstTheLowerCasedSubkeys) {
    ASSERT_TRUE(WriteDword(ModuleKey(), kCategoriesValue, 0x00000400));
    // The subkey is written in mixed case, but its record is kept in lower case. The name in the
    // enable test is not folded, so "FaxCompIO" misses the record and falls back to the default.
    ASSERT_TRUE(WriteDword(SourceKey(L"FaxCompIO"), kCategoriesValue, 0x00000800));
    Poll();
    CSettingsRecord* own = Source(L"faxcompio");
    ASSERT_NE(nullptr, own);
    EXPECT_EQ(0x0000080Fu, own->categoryMask);
    // Exit lines tell the records apart: they pass the source file's mask 0x80F but not the
    // module's 0x40F.
    struct Case {
        const wchar_t* source;
        CSettingsRecord* governing;
        bool exitWanted;
    } cases[] = {{L"faxcompio", own, true},
                 {L"FaxCompIO", module->defaultSettings, false},
                 {L"stringutils", module->defaultSettings, false},
                 {nullptr, module->defaultSettings, false}};
    for (const Case& c : cases) {
        CSettingsRecord* governing = nullptr;
        EXPECT_EQ(c.exitWanted, Enabled(*module, c.source, LOGF_EXIT, &governing)) << (c.source ? "named" : "null");
        EXPECT_EQ(c.governing, governing);
    }
}

TEST_F(RegistryTest, LevelsOverrideInOrderExecutableThenModule) {
    ASSERT_TRUE(WriteDword(ExeKey(), kDetailLevelValue, 3));
    ASSERT_TRUE(WriteDword(ExeKey(), kOptionsValue, 0x00200000));
    ASSERT_TRUE(WriteDword(ModuleKey(), kOptionsValue, 0x02000000));
    // The module level replaces only the values it has. The detail level 3 therefore survives from
    // the executable, while the options of the module win.
    Poll();
    EXPECT_EQ(3u, Defaults().detailLevel) << "kept from the executable level";
    EXPECT_EQ(0x02000000u, Defaults().options) << "the module level overrides";
    EXPECT_EQ(0x0000000Fu, Defaults().categoryMask) << "level bits set even without the value";
}

// A module named like the executable without extension reads the executable key as its own.
class ModuleNamedLikeExecutable : public RegistryTest {
protected:
    // The name must equal this program's file name without its extension; renaming the program
    // means changing it here.
    ModuleNamedLikeExecutable() : RegistryTest("logging_registry_tests") {}
};

TEST_F(ModuleNamedLikeExecutable, UsesTheExecutableKeyAsModuleKey) {
    // The one key serves both purposes: its own mask gives the default 0x40F, and the 0x800 of its
    // subkey stays out of it.
    ASSERT_TRUE(WriteDword(ExeKey(), kCategoriesValue, 0x00000400));
    ASSERT_TRUE(WriteDword(ExeKey() + L"\\faxcompio", kCategoriesValue, 0x00000800));
    Poll();
    ASSERT_NE(nullptr, Source(L"faxcompio")) << "subkeys of the executable key are source files";
    EXPECT_EQ(0x0000040Fu, Defaults().categoryMask);
}

// --- the poll ---

TEST_F(RegistryTest, NoPollInsideTheIntervalAfterTheModulesFirstPoll) {
    ASSERT_TRUE(WriteDword(ModuleKey(), kOptionsValue, 1));
    Poll();
    // From here on the registry holds 2 while the record holds 1, so the value of options tells
    // whether a poll took place.
    ASSERT_TRUE(WriteDword(ModuleKey(), kOptionsValue, 2));
    Enabled(*module, nullptr, 0);
    EXPECT_EQ(1u, Defaults().options) << "inside the interval nothing is read";
    // The default record stays pending while no line of it is ever written (here it
    // enables nothing); that must not turn every enable test into a poll.
    ASSERT_TRUE(Defaults().pending);
    Enabled(*module, nullptr, 0);
    EXPECT_EQ(1u, Defaults().options) << "a pending record forces only the first poll";
    MakePollDue(*module);
    Enabled(*module, nullptr, 0);
    EXPECT_EQ(2u, Defaults().options) << "the interval passed";
    DWORD stamp = Block().pollStamp;
    // The unsigned subtraction gives the right distance even when GetTickCount wraps to 0 between
    // the two readings.
    EXPECT_LE(::GetTickCount() - stamp, 1000u) << "the stamp records the poll";
}

TEST_F(RegistryTest, FirstPollOfAModuleIsNotHeldBackByAFreshBlockStamp) {
    ASSERT_TRUE(WriteDword(ModuleKey(), kOptionsValue, 7));
    Poll();
    // A second module of this program shares the block, whose stamp is fresh now;
    // its own default record has never been read and is read at its first test.
    CLogModule second(m_name.c_str());
    // Equal stamps show that both modules look at one block, where no poll is due. The 7 below can
    // only come from the second module's own first poll.
    ASSERT_EQ(Block().pollStamp, second.settingsBlock.View()->pollStamp);
    Enabled(second, nullptr, 0);
    EXPECT_EQ(7u, second.defaultSettings->options);
}

TEST_F(RegistryTest, DefaultRecordIsRebuiltByEveryPoll) {
    ASSERT_TRUE(WriteDword(ModuleKey(), kOptionsValue, 0x00400000));
    ASSERT_TRUE(WriteDword(ModuleKey(), kDetailLevelValue, 4));
    ASSERT_TRUE(WriteText(ModuleKey(), kLogFileNameValue, L"C:\\logs\\rebuilt.log"));
    Poll();
    ASSERT_NE(nullptr, Defaults().logFile);
    // Takes away the options, the detail level and the file name together. Only a mask is written
    // back, so any earlier value still in the record would be a leftover.
    DeleteTree(ModuleKey());
    ASSERT_TRUE(WriteDword(ModuleKey(), kCategoriesValue, 0x10));
    Poll();
    EXPECT_EQ(0u, Defaults().options);
    EXPECT_EQ(0u, Defaults().detailLevel);
    EXPECT_EQ(nullptr, Defaults().logFile);
    // 0x10 from the registry with the level bits added: 0x10 | 0xF = 0x1F.
    EXPECT_EQ(0x1Fu, Defaults().categoryMask);
}

TEST_F(RegistryTest, SubkeyIsReadAgainOnlyWhenItsWriteTimeMoved) {
    ASSERT_TRUE(WriteDword(ModuleKey(), kOptionsValue, 1));
    ASSERT_TRUE(WriteDword(SourceKey(L"faxcompio"), kCategoriesValue, 0x800));
    Poll();
    CSettingsRecord* own = Source(L"faxcompio");
    ASSERT_NE(nullptr, own);
    EXPECT_EQ(1u, own->options) << "a new record starts as a copy of the default";
    // The write time of the subkey is stored in the record; later polls compare against it.
    EXPECT_NE(0u, own->keyTimeLow | own->keyTimeHigh);

    // Changes the module's key only. The default record follows, but the subkey's write time
    // stays, and with it the options 1 of the source file.
    ASSERT_TRUE(WriteDword(ModuleKey(), kOptionsValue, 2));
    Poll();
    EXPECT_EQ(2u, Defaults().options);
    EXPECT_EQ(own, Source(L"faxcompio"));
    EXPECT_EQ(1u, own->options) << "an unchanged subkey is not read again";

    // Moves the write time past the stored one before the real change. Without this, both writes
    // could fall into one clock tick and the change would go unnoticed.
    TouchKeyAfter(SourceKey(L"faxcompio"), own->keyTimeLow, own->keyTimeHigh);
    ASSERT_TRUE(WriteDword(SourceKey(L"faxcompio"), kCategoriesValue, 0x400));
    Poll();
    EXPECT_EQ(0x40Fu, own->categoryMask) << "read again after its write time moved";
    EXPECT_EQ(1u, own->options) << "values missing from the subkey keep the record's earlier values";
    // Reading the subkey again reuses its record instead of adding a second one.
    EXPECT_EQ(1u, Block().sourceFiles.size());
}

// Lets everyone change, delete or re-secure a key, but (with `readable` false) not read it.
bool SetKeyReadable(const std::wstring& relative, bool readable) {
    OrvikUtils::UniqueKey key;
    if (::RegOpenKeyExW(HKEY_CURRENT_USER, LoggingPath(relative).c_str(), 0, WRITE_DAC, key.put()) != ERROR_SUCCESS)
        return false;
    SID_IDENTIFIER_AUTHORITY world = SECURITY_WORLD_SID_AUTHORITY;
    PSID everyone = nullptr;
    if (!::AllocateAndInitializeSid(&world, 1, SECURITY_WORLD_RID, 0, 0, 0, 0, 0, 0, 0, &everyone)) return false;
    // An ACL must be aligned to a DWORD. 256 bytes are ample for one entry: 8 for the header, 8
    // for the entry and 12 for the SID of Everyone.
    alignas(DWORD) unsigned char aclBytes[256];
    ACL* acl = reinterpret_cast<ACL*>(aclBytes);
    // Leaves out the rights to query values and to list subkeys, so that opening the key with
    // KEY_READ fails.
    DWORD granted = DELETE | WRITE_DAC | READ_CONTROL | KEY_SET_VALUE | KEY_CREATE_SUB_KEY;
    if (readable) granted = KEY_ALL_ACCESS;
    bool ok = ::InitializeAcl(acl, sizeof(aclBytes), ACL_REVISION) &&
              ::AddAccessAllowedAce(acl, ACL_REVISION, granted, everyone);
    SECURITY_DESCRIPTOR descriptor;
    // The descriptor keeps only a pointer to the ACL, which must therefore live until
    // RegSetKeySecurity has run. After a failed step the key is left unchanged.
    ok = ok && ::InitializeSecurityDescriptor(&descriptor, SECURITY_DESCRIPTOR_REVISION) &&
         ::SetSecurityDescriptorDacl(&descriptor, TRUE, acl, FALSE) &&
         ::RegSetKeySecurity(key.get(), DACL_SECURITY_INFORMATION, &descriptor) == ERROR_SUCCESS;
    ::FreeSid(everyone);
    return ok;
}

TEST_F(RegistryTest, SubkeyThatCannotBeOpenedLeavesNoRecordAndKeepsAnExistingOne) {
    ASSERT_TRUE(WriteDword(SourceKey(L"known"), kCategoriesValue, 0x800));
    Poll();
    CSettingsRecord* known = Source(L"known");
    ASSERT_NE(nullptr, known);
    ASSERT_TRUE(WriteDword(SourceKey(L"locked"), kCategoriesValue, 0x800));
    ASSERT_TRUE(SetKeyReadable(SourceKey(L"locked"), false));
    ASSERT_TRUE(SetKeyReadable(SourceKey(L"known"), false));
    OrvikUtils::UniqueKey probe;
    // Finds out whether the denial takes effect at all; where it does not, the test is skipped
    // below.
    bool enforced = ::RegOpenKeyExW(HKEY_CURRENT_USER, LoggingPath(SourceKey(L"locked")).c_str(), 0, KEY_READ,
                                    probe.put()) != ERROR_SUCCESS;
    // Due for a re-read (its stored time is older than the key's), with a mark to see it kept.
    known->keyTimeLow = known->keyTimeHigh = 0;
    // A mask that was read has its low four bits set, so 0xABC0 cannot come from the registry; a
    // new read would give 0x80F.
    known->categoryMask = 0xABC0;
    Poll();
    // Remembered now, because the keys are made readable again before anything is judged. A skip
    // or a failed check then leaves no unreadable key behind.
    bool lockedRecord = Source(L"locked") != nullptr;
    ASSERT_TRUE(SetKeyReadable(SourceKey(L"locked"), true));
    ASSERT_TRUE(SetKeyReadable(SourceKey(L"known"), true));
    if (!enforced) GTEST_SKIP() << "this registry does not enforce key security";
    EXPECT_FALSE(lockedRecord);
    EXPECT_EQ(known, Source(L"known"));
    EXPECT_EQ(0xABC0u, known->categoryMask) << "an existing record stays as it was";
    EXPECT_EQ(0u, known->keyTimeLow | known->keyTimeHigh);
}

// --- log-file records ---

TEST_F(RegistryTest, NamesThatExpandToTheSameFileShareOneRecord) {
    ASSERT_TRUE(DefineKnownFolder());
    // One name uses the variable and capitals, the other is written out in lower case. They are
    // the same only after expansion and lower-casing, so a single record shows that names are
    // compared in that form.
    ASSERT_TRUE(WriteText(ModuleKey(), kLogFileNameValue, L"%ORVIK_KNOWN_FOLDER%\\RegistryShare.LOG"));
    ASSERT_TRUE(WriteText(SourceKey(L"faxcompio"), kLogFileNameValue, L"c:\\known logs\\orvik\\registryshare.log"));
    Poll();
    CSettingsRecord* own = Source(L"faxcompio");
    ASSERT_NE(nullptr, own);
    ASSERT_NE(nullptr, Defaults().logFile);
    EXPECT_EQ(Defaults().logFile, own->logFile);
    EXPECT_EQ(1u, Block().logFiles.size());
    EXPECT_EQ(L"c:\\known logs\\orvik\\registryshare.log", LogFilePath(Defaults()));
    EXPECT_TRUE(Defaults().logFile->pending);
}

TEST_F(RegistryTest, SourceFileWithoutItsOwnNameUsesTheModulesFile) {
    ASSERT_TRUE(WriteText(ModuleKey(), kLogFileNameValue, L"C:\\logs\\module.log"));
    ASSERT_TRUE(WriteDword(SourceKey(L"faxcompio"), kCategoriesValue, 0x800));
    Poll();
    CSettingsRecord* own = Source(L"faxcompio");
    ASSERT_NE(nullptr, own);
    // The same pointer, not merely the same path: a source file without a name takes over the
    // default record's log file.
    EXPECT_EQ(Defaults().logFile, own->logFile);
    EXPECT_EQ(L"c:\\logs\\module.log", LogFilePath(*own));
}

TEST_F(RegistryTest, RecordIsFoundByItsConfiguredNameAfterTheWriterResolvedItsPath) {
    ASSERT_TRUE(WriteText(ModuleKey(), kLogFileNameValue, L"Resolved.log"));
    Poll();
    CLogFileRecord* logFile = Defaults().logFile;
    ASSERT_NE(nullptr, logFile);
    // What the writer does when it prepares the file: a full path, nothing pending.
    SetLogFilePath(Defaults(), L"C:\\Work Folder\\Resolved.log");
    SettlePending(*module);
    // Each poll rebuilds the default record and looks its file up again by the configured name,
    // "resolved.log". A search by the resolved path would miss it and add a new pending record on
    // every round.
    for (int poll = 0; poll < 3; ++poll) {
        MakePollDue(*module);
        Enabled(*module, nullptr, 0);
        EXPECT_EQ(logFile, Defaults().logFile) << "poll " << poll;
    }
    EXPECT_EQ(1u, Block().logFiles.size());
    EXPECT_FALSE(logFile->pending) << "the file is not prepared again";
    // The path set by the writer keeps its capitals; only configured names are lower-cased.
    EXPECT_EQ(L"C:\\Work Folder\\Resolved.log", LogFilePath(Defaults()));
}

TEST_F(RegistryTest, BareFileNameIsPreparedOnceOverManyPolls) {
    const std::wstring temp = TrelwinTest::TempFolder();
    wchar_t previousFolder[MAX_PATH] = {};
    ::GetCurrentDirectoryW(MAX_PATH, previousFolder);
    // A bare name is resolved against the current folder, so the test moves to the temporary
    // folder and returns to the previous one after the loop.
    ASSERT_TRUE(::SetCurrentDirectoryW(temp.c_str()));
    std::wstring bareName = L"logging_registry_tests.bare.log";
    std::wstring fullPath = std::wstring(temp) + bareName;
    ::DeleteFileW(fullPath.c_str());
    ASSERT_TRUE(WriteText(ModuleKey(), kLogFileNameValue, bareName));
    ASSERT_TRUE(WriteDword(ModuleKey(), kCategoriesValue, LOGF_HEADER | LOGF_ENTRY));
    for (int call = 0; call < 4; ++call) {
        MakePollDue(*module);
        // One hold covers the test, the preparation and the writing, because governing points into
        // the shared block and must stay valid through all three.
        const auto hold = module->lock.Enter();
        CSettingsRecord* governing = nullptr;
        ASSERT_TRUE(IsLineEnabled(*module, nullptr, LOGF_ENTRY, &governing));
        PrepareLogFile(*module, *governing);
        EmitLine(*module, *governing, LOGF_ENTRY, 0, L"line " + std::to_wstring(call));
    }
    ::SetCurrentDirectoryW(previousFolder);
    std::wstring text = TrelwinTest::ReadLogText(fullPath);
    ::DeleteFileW(fullPath.c_str());
    // Preparing the file again on each poll would put four header blocks into the log, one for
    // each round.
    size_t headers = 0;
    for (const std::wstring& line : TrelwinTest::SplitLines(text))
        if (line.find(L"Module File Name: ") != std::wstring::npos) ++headers;
    EXPECT_EQ(1u, headers) << "one header block for one file";
    EXPECT_NE(std::wstring::npos, text.find(L"line 3"));
    EXPECT_EQ(1u, Block().logFiles.size());
}

TEST_F(RegistryTest, PathAccessorsOfARecordWithoutLogFile) {
    // A new record has no log file. Reading its path gives an empty text and setting one has no
    // effect, so neither needs a check by the caller.
    CSettingsRecord record;
    EXPECT_EQ(L"", LogFilePath(record));
    SetLogFilePath(record, L"C:\\nowhere.log");
    EXPECT_EQ(L"", LogFilePath(record));
}

TEST_F(RegistryTest, NamesThatDoNotFitAreRefusedNeverCut) {
    ASSERT_TRUE(::SetEnvironmentVariableW(L"ORVIK_LONG_FOLDER", (L"C:\\" + std::wstring(252, L'f')).c_str()));
    struct Case {
        std::wstring name;
        bool accepted;
        std::wstring path;  // as the record keeps it: expanded, lower-cased
    } cases[] = {
        {L"C:\\" + std::wstring(256, L'N'), true, L"c:\\" + std::wstring(256, L'n')},  // 259 characters
        {L"C:\\" + std::wstring(257, L'n'), false, L""},                               // 260
        {L"C:\\" + std::wstring(4000, L'n'), false, L""},
        {L"%ORVIK_LONG_FOLDER%\\x.log", false, L""},                                         // 261 after expansion
        {L"%ORVIK_LONG_FOLDER%", true, L"c:\\" + std::wstring(252, L'f')},                   // 255 after expansion
        {L"%ORVIK_UNDEFINED_VARIABLE%\\Y.log", true, L"%orvik_undefined_variable%\\y.log"},  // kept as written
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(WriteText(ModuleKey(), kLogFileNameValue, c.name));
        Poll();
        EXPECT_EQ(c.accepted, Defaults().logFile != nullptr) << c.name.size();
        if (c.accepted) {
            EXPECT_EQ(c.path, LogFilePath(Defaults()));
            EXPECT_LT(LogFilePath(Defaults()).size(), 260u);
        }
    }
    for (CLogFileRecord* logFile : Block().logFiles) EXPECT_LT(logFile->configuredName.size(), 260u);
}

TEST_F(RegistryTest, SourceFileWithANameThatDoesNotFitHasNoLogFile) {
    ASSERT_TRUE(WriteText(ModuleKey(), kLogFileNameValue, L"C:\\logs\\module.log"));
    // 303 characters are too long. The value is present with the right type, so it still overrides
    // the module's name; only an absent value would let the module's file through.
    ASSERT_TRUE(WriteText(SourceKey(L"faxcompio"), kLogFileNameValue, L"C:\\" + std::wstring(300, L'n')));
    Poll();
    CSettingsRecord* own = Source(L"faxcompio");
    ASSERT_NE(nullptr, own);
    EXPECT_EQ(nullptr, own->logFile) << "refused, not replaced by the module's file";
    EXPECT_NE(nullptr, Defaults().logFile);
}

// --- value types: anything but the expected type and size counts as absent ---

TEST_F(RegistryTest, NumbersCountOnlyAsFourByteDwords) {
    const uint32_t four = 0x00000400;
    const uint64_t eight = 0x00000400;
    const uint16_t two = 0x0400;
    struct Case {
        const char* what;
        DWORD type;
        const void* data;
        DWORD bytes;
        uint32_t mask;
    } cases[] = {
        {"REG_DWORD", REG_DWORD, &four, 4, 0x40F}, {"REG_BINARY of 4 bytes", REG_BINARY, &four, 4, 0x1F},
        {"REG_QWORD", REG_QWORD, &eight, 8, 0x1F}, {"REG_DWORD of 2 bytes", REG_DWORD, &two, 2, 0x1F},
        {"REG_SZ", REG_SZ, L"1024", 10, 0x1F},
    };
    ASSERT_TRUE(WriteDword(ExeKey(), kCategoriesValue, 0x10));
    for (const Case& c : cases) {
        ASSERT_TRUE(WriteValue(ModuleKey(), kCategoriesValue, c.type, c.data, c.bytes));
        Poll();
        EXPECT_EQ(c.mask, Defaults().categoryMask) << c.what;
    }
}

TEST_F(RegistryTest, TextsCountOnlyAsRegSz) {
    const wchar_t unterminated[] = {L'C', L':', L'\\', L'u', L'.', L'l', L'o', L'g'};
    const wchar_t embeddedZero[] = L"C:\\cut.log\0tail";
    struct Case {
        const char* what;
        DWORD type;
        const void* data;
        DWORD bytes;
        const wchar_t* path;  // null: no log file
    } cases[] = {
        {"REG_SZ", REG_SZ, L"C:\\Plain.log", 26, L"c:\\plain.log"},
        {"REG_SZ without terminator", REG_SZ, unterminated, sizeof(unterminated), L"c:\\u.log"},
        {"REG_SZ with a zero inside", REG_SZ, embeddedZero, sizeof(embeddedZero), L"c:\\cut.log"},
        {"REG_SZ of an odd size", REG_SZ, L"C:\\odd.log", 21, L"c:\\odd.log"},
        {"empty REG_SZ", REG_SZ, L"", 2, nullptr},
        {"REG_SZ of no bytes", REG_SZ, L"", 0, nullptr},
        {"REG_EXPAND_SZ", REG_EXPAND_SZ, L"C:\\Expand.log", 28, nullptr},
        {"REG_BINARY", REG_BINARY, L"C:\\Binary.log", 28, nullptr},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(WriteValue(ModuleKey(), kLogFileNameValue, c.type, c.data, c.bytes)) << c.what;
        Poll();
        if (c.path) EXPECT_EQ(c.path, LogFilePath(Defaults())) << c.what;
        else EXPECT_EQ(nullptr, Defaults().logFile) << c.what;
    }
}

TEST(RegistryValues, ReadersLeaveTheTargetAloneWhenTheValueIsAbsent) {
    CScratchKey scratch(ExecutableKey() + L"\\ReaderCase");
    ASSERT_TRUE(WriteDword(scratch.path(), L"Number", 5));
    OrvikUtils::UniqueKey key;
    ASSERT_EQ(ERROR_SUCCESS,
              ::RegOpenKeyExW(HKEY_CURRENT_USER, LoggingPath(scratch.path()).c_str(), 0, KEY_READ, key.put()));
    // The 77, like the "kept" below, is a mark that a reader must not touch when it fails.
    uint32_t number = 77;
    EXPECT_FALSE(ReadRegDword(key.get(), L"Missing", number));
    EXPECT_EQ(77u, number);
    std::wstring text = L"kept";
    EXPECT_NE(ERROR_SUCCESS, ReadRegString(key.get(), L"Missing", text));
    // The value exists but is a number, and the wrong type is treated like an absent value.
    EXPECT_NE(ERROR_SUCCESS, ReadRegString(key.get(), L"Number", text));
    EXPECT_EQ(L"kept", text);
    EXPECT_TRUE(ReadRegDword(key.get(), L"Number", number));
    EXPECT_EQ(5u, number);
}

// --- root level: the poll interval and creating the module key ---

class RootLevelTest : public RegistryTest {
protected:
    // These values lie at the root, above the executable's key, so deleting that key does not
    // remove them. Left behind, they would change the polls of later tests.
    void TearDown() override {
        DeleteValue(L"", kPollTimeValue);
        DeleteValue(L"", kCategoriesValue);
        RegistryTest::TearDown();
    }
};

TEST_F(RootLevelTest, PollTimeSetsTheIntervalInSeconds) {
    // 0xFFFFFFFF seconds do not fit into 32-bit milliseconds. The result is the largest whole
    // number of seconds that does: 4294967 s, or 4294967000 ms.
    struct Case {
        const char* what;
        DWORD type;
        uint32_t value;
        uint32_t expectedMs;
    } cases[] = {
        {"absent", REG_NONE, 0, 7000},
        {"0 means 30 s", REG_DWORD, 0, 30000},
        {"5 s", REG_DWORD, 5, 5000},
        {"of another type", REG_BINARY, 5, 7000},
        {"beyond 32-bit milliseconds", REG_DWORD, 0xFFFFFFFF, 4294967000u},
    };
    for (const Case& c : cases) {
        DeleteValue(L"", kPollTimeValue);
        // REG_NONE only marks the row without a value; nothing is written for it.
        if (c.type != REG_NONE) {
            ASSERT_TRUE(WriteValue(L"", kPollTimeValue, c.type, &c.value, 4));
        }
        // No row would produce 7000 by itself, so finding it after the poll means that the
        // interval was left alone.
        module->pollIntervalMs = 7000;
        Poll();
        EXPECT_EQ(c.expectedMs, module->pollIntervalMs) << c.what;
    }
}

TEST_F(RootLevelTest, CreateModuleKeyBitAtRootMakesTheMissingKeys) {
    // Makes sure that the key is really missing, or the last check would prove nothing.
    ASSERT_FALSE(KeyExists(ModuleKey()));
    Poll();
    EXPECT_FALSE(KeyExists(ModuleKey())) << "without the bit the keys are only opened";
    ASSERT_TRUE(WriteDword(L"", kCategoriesValue, LOGF_CREATE_MODULE_KEY));
    Poll();
    // Taken away as soon as the poll has used it, because the root level applies to other modules
    // as well.
    DeleteValue(L"", kCategoriesValue);
    EXPECT_TRUE(KeyExists(ModuleKey()));
}

// --- configured as a user would: with the system's reg.exe ---

namespace {

// Runs "reg.exe <arguments>" and gives its exit code (-1 when it did not start).
int RunReg(const std::wstring& arguments) {
    // The full path in the system folder is used, so no reg.exe found elsewhere on the search path
    // can run instead.
    wchar_t system[MAX_PATH] = {};
    ::GetSystemDirectoryW(system, MAX_PATH);
    OrvikUtils::UniqueHandle reg =
        TrelwinTest::StartProgram(std::wstring(system) + L"\\reg.exe", arguments, CREATE_NO_WINDOW);
    return reg ? static_cast<int>(TrelwinTest::ExitCodeWithin(reg.get(), INFINITE)) : -1;
}

// Name and type go in without quotes and must hold no spaces. The data is quoted and must neither
// contain a quote nor end in a backslash. The /f overwrites an existing value without a question,
// which would otherwise leave RunReg waiting.
int RegAdd(const std::wstring& relative, const wchar_t* name, const wchar_t* type, const std::wstring& data) {
    return RunReg(L"add \"HKCU\\" + LoggingPath(relative) + L"\" /v " + name + L" /t " + type + L" /d \"" + data +
                  L"\" /f");
}

}  // namespace

TEST(RegExeConfiguration, ValuesAddedWithRegExeConfigureTheModule) {
    ASSERT_TRUE(DefineKnownFolder());
    CScratchKey executable(ExecutableKey());
    std::wstring moduleKey = executable / L"RegExeCase";
    // The numbers are decimal here: 1024 is 0x400, 2097152 is 0x200000 and 2048 is 0x800, the
    // values expected further down.
    ASSERT_EQ(0, RegAdd(moduleKey, kCategoriesValue, L"REG_DWORD", L"1024"));
    ASSERT_EQ(0, RegAdd(moduleKey, kOptionsValue, L"REG_DWORD", L"2097152"));
    ASSERT_EQ(0, RegAdd(moduleKey, kLogFileNameValue, L"REG_SZ", L"%ORVIK_KNOWN_FOLDER%\\RegExe.log"));
    ASSERT_EQ(0, RegAdd(moduleKey + L"\\FaxCompIO", kCategoriesValue, L"REG_DWORD", L"2048"));
    ASSERT_EQ(0, RegAdd(moduleKey + L"\\FaxCompIO", kLogFileNameValue, L"REG_EXPAND_SZ", L"%TEMP%\\Ignored.log"));

    // Made only after all values are in place, as its first enable test reads them.
    CLogModule module("RegExeCase");
    CSettingsRecord* governing = nullptr;
    EXPECT_TRUE(Enabled(module, nullptr, LOGF_ENTRY, &governing));
    EXPECT_EQ(module.defaultSettings, governing);
    EXPECT_EQ(0x0000040Fu, governing->categoryMask);
    EXPECT_EQ(0x00200000u, governing->options);
    EXPECT_EQ(L"c:\\known logs\\orvik\\regexe.log", LogFilePath(*governing));

    // Entry lines pass the module's mask 0x40F but not the subkey's 0x80F. The refusal thus shows
    // that the source file's own record decided.
    EXPECT_FALSE(Enabled(module, L"faxcompio", LOGF_ENTRY, &governing));
    ASSERT_NE(module.defaultSettings, governing);
    EXPECT_EQ(0x0000080Fu, governing->categoryMask);
    EXPECT_EQ(module.defaultSettings->logFile, governing->logFile) << "an expandable text is no file name";
}
