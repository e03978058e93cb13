// A DLL carrying the library, loaded and unloaded as a host does: its named objects,
// copies of it under another name or in another folder, a monitor configured, and
// the host's COM state.
#include <windows.h>
#include <objbase.h>

#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "logging/ExtMonitor.h"
#include "logging/Settings.h"
#include "logging/RegistryConfig.h"
#include "tests/doubles/device/DeviceDoubleClient.h"
#include "tests/doubles/monitor/MonitorDoubleClient.h"
#include "tests/logging/NamedObjects.h"
#include "tests/logging/LoggingRegistry.h"
#include "tests/support/ModuleExport.h"
#include "tests/support/DebugOutputCapture.h"
#include "tests/support/HandleCount.h"
#include "tests/support/LogFileReader.h"
#include "tests/support/ProgramFile.h"
#include "tests/support/TempFolder.h"
#include "utils/Handles.h"

using namespace LoggingTests;

namespace {

// Loads DLL files into the test process, calls their exports by name, unloads them and checks what
// remains: named mutexes and mappings, open handles, the thread's COM state and the log text.
// CLoadedDll owns the module reference, and CProbe and CFaxDll put typed calls on top of it. The
// fixture's registry key must be filled before the DLL under test polls it for the first time.
// CScratchFolder supplies copies, because Windows loads a second module of the same DLL only from
// another path. The order of unloading matters, as copies with one base name share their blocks.
const wchar_t kProbeFile[] = L"logprobe.dll";

// A loaded DLL and its exports.
class CLoadedDll {
public:
    // A failed load leaves the module empty and is not reported here, so a test must assert
    // IsLoaded before it calls an export.
    explicit CLoadedDll(const std::wstring& path) : m_module(::LoadLibraryW(path.c_str())) {}
    bool IsLoaded() const { return static_cast<bool>(m_module); }
    HMODULE Handle() const { return m_module.get(); }
    // Drops the reference before the destructor would, which lets a test choose the unload order.
    // Handle is null and IsLoaded false from then on.
    void Unload() { m_module.reset(); }

protected:
    // Looks the export up again on each call, so no function pointer is kept beyond the module's
    // life. F must match the export's real signature, since the compiler cannot check it.
    template <typename F>
    F Call(const char* name) {
        return TrelwinTest::ExportOf<F>(m_module.get(), name);
    }

private:
    OrvikUtils::UniqueModule m_module;
};

// The probe DLL: the library with a module of its own named "LogProbe".
class CProbe : public CLoadedDll {
public:
    using CLoadedDll::CLoadedDll;
    int IsReady() { return Call<int (*)()>("ProbeIsReady")(); }
    int IsLineEnabled(unsigned flags) {
        return Call<int (*)(const wchar_t*, unsigned)>("ProbeIsLineEnabled")(nullptr, flags);
    }
    int IsMonitorConnected() { return Call<int (*)()>("ProbeIsMonitorConnected")(); }
    long Notify(int kind, const wchar_t* text) {
        return Call<long (*)(int, const wchar_t*)>("ProbeNotify")(kind, text);
    }
    int AttachCount() { return Call<int (*)()>("ProbeSettingsAttachCount")(); }
    void TracedCall() { Call<void (*)()>("ProbeTracedCall")(); }
    void TracedLine(unsigned lineNumber) { Call<void (*)(unsigned)>("ProbeTracedLine")(lineNumber); }
};

// The product DLL; its exports are traced, so a call polls the registry and
// notifies the monitor. Its device library, the double, is loaded first.
class CFaxDll : public CLoadedDll {
public:
    // The comma operator runs LoadDeviceDouble before the path reaches the base constructor, which
    // calls LoadLibraryW. A statement in this constructor's body would come too late.
    explicit CFaxDll(const std::wstring& path) : CLoadedDll((DeviceDouble::LoadDeviceDouble(), path)) {}
    // The calling convention must agree with the export's: on 32-bit x86 a mismatch would
    // unbalance the stack.
    unsigned BytesAvailable() { return Call<unsigned(__cdecl*)()>("BytesAvailable")(); }
};

std::wstring ProbeBesideTests() { return TrelwinTest::BesideProgram(kProbeFile); }
std::wstring FaxDllBesideTests() { return TrelwinTest::BesideProgram(L"trelwinfax32.dll"); }

// A folder of this test program's own in the temporary folder, emptied when done.
class CScratchFolder {
public:
    // The process id keeps two runs at the same time apart. TempFolder must end with a backslash,
    // because the name is appended directly.
    CScratchFolder()
        : m_path(TrelwinTest::TempFolder() + L"logging_dll_tests." + std::to_wstring(::GetCurrentProcessId())) {
        ::CreateDirectoryW(m_path.c_str(), nullptr);
    }
    // Files go first, then the folders in reverse order of creation, then the scratch folder
    // itself, because RemoveDirectoryW removes only empty folders. A DLL that is still loaded
    // cannot be deleted, so the copies must be unloaded by now.
    ~CScratchFolder() {
        for (const std::wstring& file : m_files) ::DeleteFileW(file.c_str());
        for (auto it = m_folders.rbegin(); it != m_folders.rend(); ++it) ::RemoveDirectoryW(it->c_str());
        ::RemoveDirectoryW(m_path.c_str());
    }
    // Copies a DLL (the probe unless told) into <scratch>\<folder>\<name>.
    const std::wstring& Path() const { return m_path; }
    // Returns the full path of the copy: folder "a" with kProbeFile gives
    // <scratch>\a\logprobe.dll. A folder that exists already does no harm and an existing file is
    // overwritten. A failed copy is not reported here; it shows when the DLL does not load.
    std::wstring CopyProbe(const std::wstring& folder, const std::wstring& name,
                           const std::wstring& source = ProbeBesideTests()) {
        std::wstring target = m_path + L"\\" + folder;
        ::CreateDirectoryW(target.c_str(), nullptr);
        // Stored while target still names the folder; the next statement turns it into the file's
        // path.
        m_folders.push_back(target);
        target += L"\\" + name;
        ::CopyFileW(source.c_str(), target.c_str(), FALSE);
        m_files.push_back(target);
        return target;
    }

private:
    std::wstring m_path;
    std::vector<std::wstring> m_files;
    std::vector<std::wstring> m_folders;
};

// What the DLL pulls in stays loaded, so the handle count measures the DLL alone.
void KeepDependenciesLoaded() {
    // cppcheck-suppress leakReturnValNotUsed ; never freed on purpose: they stay for the whole run
    for (const wchar_t* name : {L"ole32.dll", L"oleaut32.dll", L"shlwapi.dll", L"advapi32.dll"}) ::LoadLibraryW(name);
}

// gtest makes a new fixture object for each test. Its key and folder exist before the test body
// starts and are destroyed after it ends, when DLL objects local to the body are already unloaded.
class ModuleLifetimeTest : public ::testing::Test {
protected:
    // The settings hold only the monitor's class id, so the class must be registered before a DLL
    // can create it. UnloadReport inherits this and runs it for its own suite.
    static void SetUpTestSuite() { ASSERT_TRUE(MonitorDouble::Register()); }
    // Runs before each test; loading the same DLLs again merely raises their reference counts.
    void SetUp() override { KeepDependenciesLoaded(); }

    // The monitor's class and flags go to the executable's level, the category mask and the log
    // file to the module's key. Call it before the probe's first enable test. A failed ASSERT
    // leaves only this helper, not the calling test.
    void ConfigureMonitor() {
        ASSERT_TRUE(WriteText(m_executable.path(), OrvikLogging::kExtMonitorClsidValue, MONITOR_DOUBLE_CLSID_TEXT));
        ASSERT_TRUE(WriteDword(m_executable.path(), OrvikLogging::kExtMonitorFlagsValue, 0x7));
        ASSERT_TRUE(WriteDword(m_executable.path() + L"\\LogProbe", OrvikLogging::kCategoriesValue, 0x400));
        ASSERT_TRUE(WriteText(m_executable.path() + L"\\LogProbe", OrvikLogging::kLogFileNameValue,
                              L"%TEMP%\\logging_dll_tests.log"));
    }

    CScratchKey m_executable{ExecutableKey()};
    CScratchFolder m_scratch;
};

}  // namespace

TEST_F(ModuleLifetimeTest, NamedObjectsLiveWhileLoadedAndNoHandleIsLeftAfterUnload) {
    { CProbe warmUp(ProbeBesideTests()); }
    // Counted after one full load and unload, so handles that the process opens once and then
    // keeps are already part of the baseline.
    DWORD before = TrelwinTest::ProcessHandleCount();
    {
        CProbe probe(ProbeBesideTests());
        ASSERT_TRUE(probe.IsLoaded());
        EXPECT_EQ(1, probe.IsReady());
        EXPECT_TRUE(AllBlockObjects(L"logprobe", true));
        EXPECT_EQ(1, probe.AttachCount());
    }
    // A named object disappears when its last handle is closed, so a leaked one would be found by
    // name here as well as by the count below.
    EXPECT_TRUE(AllBlockObjects(L"logprobe", false));
    EXPECT_EQ(before, TrelwinTest::ProcessHandleCount());
}

// The block names are built from the DLL's base name. "logprobe" and "logprobe_second" therefore
// never meet in one block, each counts one attachment, and unloading one leaves the other's
// objects in place.
TEST_F(ModuleLifetimeTest, CopyUnderAnotherNameHasBlocksOfItsOwn) {
    CProbe first(ProbeBesideTests());
    CProbe second(m_scratch.CopyProbe(L"renamed", L"logprobe_second.dll"));
    ASSERT_TRUE(first.IsLoaded());
    ASSERT_TRUE(second.IsLoaded());
    EXPECT_TRUE(AllBlockObjects(L"logprobe", true));
    EXPECT_TRUE(AllBlockObjects(L"logprobe_second", true));
    EXPECT_EQ(1, first.AttachCount());
    EXPECT_EQ(1, second.AttachCount());
    first.Unload();
    EXPECT_TRUE(AllBlockObjects(L"logprobe", false));
    EXPECT_TRUE(AllBlockObjects(L"logprobe_second", true));
    EXPECT_EQ(1, second.IsReady());
    second.Unload();
    EXPECT_TRUE(AllBlockObjects(L"logprobe_second", false));
}

// A copy remembers the lines its enable test refused only while no other copy shares its
// block: the second copy's first poll gives the source file settings of its own in the shared
// block, and the first copy's next line is let through although its poll interval has not passed.
TEST_F(ModuleLifetimeTest, RefusedLinesAreAskedForAgainOnceASecondCopySharesTheBlock) {
    // Deleted before the run as well, so lines left by an earlier run cannot satisfy the checks.
    const std::wstring logFile = TrelwinTest::TempFolder() + L"logging_dll_tests_refusals.log";
    ::DeleteFileW(logFile.c_str());
    const std::wstring moduleKey = m_executable.path() + L"\\LogProbe";
    // With mask 0 only the low level bits are in effect, so entry lines are refused.
    ASSERT_TRUE(WriteDword(moduleKey, OrvikLogging::kCategoriesValue, 0));
    ASSERT_TRUE(WriteDword(moduleKey, OrvikLogging::kOptionsValue, OrvikLogging::LOGO_COUNTER));
    ASSERT_TRUE(WriteText(moduleKey, OrvikLogging::kLogFileNameValue, logFile));
    {
        CProbe first(m_scratch.CopyProbe(L"a", kProbeFile));
        ASSERT_TRUE(first.IsLoaded());
        first.TracedLine(1);
        first.TracedLine(2);
        // Written after the first copy has polled, so that copy has not read it. The subkey
        // carries the lower-case name of a source file.
        ASSERT_TRUE(WriteDword(moduleKey + L"\\logprobe", OrvikLogging::kCategoriesValue, OrvikLogging::LOGF_ENTRY));
        CProbe second(m_scratch.CopyProbe(L"b", kProbeFile));
        ASSERT_TRUE(second.IsLoaded());
        EXPECT_EQ(2, second.AttachCount());
        // The second copy has not polled yet, so its first line reads the registry although the
        // stamp in the shared block is fresh.
        second.TracedLine(3);
        first.TracedLine(4);
    }
    // Read only after both copies are unloaded, when neither can write any more.
    const std::wstring text = TrelwinTest::ReadLogText(logFile);
    ::DeleteFileW(logFile.c_str());
    for (const wchar_t* refused : {L"0001: (->) Probe::TracedLine", L"0002: (->) Probe::TracedLine"})
        EXPECT_EQ(std::wstring::npos, text.find(refused)) << std::string(text.begin(), text.end());
    for (const wchar_t* written : {L"0003: (->) Probe::TracedLine", L"0004: (->) Probe::TracedLine"})
        EXPECT_NE(std::wstring::npos, text.find(written)) << std::string(text.begin(), text.end());
}

TEST_F(ModuleLifetimeTest, TwoCopiesOfOneFileNameInTwoFoldersUnloadInLoadOrderWithAMonitor) {
    ConfigureMonitor();
    MonitorDouble::Journal journal;
    ASSERT_TRUE(journal.IsLoaded());
    journal.Clear();
    ASSERT_EQ(S_OK, ::CoInitialize(nullptr)) << "the host's own COM";
    {
        CProbe first(m_scratch.CopyProbe(L"a", kProbeFile));
        CProbe second(m_scratch.CopyProbe(L"b", kProbeFile));
        ASSERT_TRUE(first.IsLoaded());
        ASSERT_TRUE(second.IsLoaded());
        ASSERT_NE(first.Handle(), second.Handle()) << "two modules of one file name";
        EXPECT_EQ(1, first.IsLineEnabled(0x400));
        EXPECT_EQ(1, first.IsMonitorConnected()) << "made by the first copy";
        EXPECT_EQ(2, second.AttachCount()) << "one block for both";
        EXPECT_EQ(1, second.IsLineEnabled(0x400));
        first.Unload();
        // The content made by the first copy is now used by code of the second only.
        EXPECT_EQ(1, second.IsMonitorConnected());
        EXPECT_EQ(S_OK, second.Notify(OrvikLogging::EXTMON_ENTRY, L"Second::Copy"));
        EXPECT_EQ(1, second.IsLineEnabled(0x400));
        second.Unload();  // destroys both contents: its own code, not the first copy's
    }
    EXPECT_TRUE(AllBlockObjects(L"logprobe", false));
    std::wstring summary = journal.Summary();
    EXPECT_NE(std::wstring::npos, summary.find(L"EntryNotify(Second::Copy)"))
        << std::string(summary.begin(), summary.end());
    HRESULT after = ::CoInitialize(nullptr);
    EXPECT_EQ(S_FALSE, after) << "the host's COM is still initialised";
    ::CoUninitialize();
    ::CoUninitialize();
}

TEST_F(ModuleLifetimeTest, HostThreadKeepsItsCOMStateAfterTheDllIsUnloaded) {
    ConfigureMonitor();
    // Each model gets a new thread, because a thread's apartment model cannot be changed while COM
    // is initialised on it.
    for (DWORD model : {DWORD(COINIT_APARTMENTTHREADED), DWORD(COINIT_MULTITHREADED)}) {
        std::thread([&] {
            ASSERT_TRUE(SUCCEEDED(::CoInitializeEx(nullptr, model)));
            {
                CProbe probe(ProbeBesideTests());
                ASSERT_TRUE(probe.IsLoaded());
                EXPECT_EQ(1, probe.IsLineEnabled(0x400));
                EXPECT_EQ(1, probe.IsMonitorConnected());
            }
            HRESULT after = ::CoInitializeEx(nullptr, model);
            EXPECT_EQ(S_FALSE, after) << "model " << model;
            // Only a successful second initialisation needs its own CoUninitialize; the one below
            // balances the first.
            if (SUCCEEDED(after)) ::CoUninitialize();
            ::CoUninitialize();
        }).join();
    }
}

struct UnloadReportCase {
    const char* what;
    const wchar_t* logFile;  // in the scratch folder
    int tracedCalls;
    const wchar_t* report;  // what the debugger output says at unload; "" for nothing
};

// gtest finds this by argument-dependent lookup, so it must stay in the namespace of the struct.
// Failures then show the case's text instead of its bytes.
void PrintTo(const UnloadReportCase& c, std::ostream* os) { *os << c.what; }

class UnloadReport : public ModuleLifetimeTest, public ::testing::WithParamInterface<UnloadReportCase> {};

TEST_P(UnloadReport, TellsHowManyQueuedLinesWereNotWritten) {
    const UnloadReportCase& c = GetParam();
    const std::wstring probeKey = m_executable.path() + L"\\LogProbe";
    ASSERT_TRUE(WriteDword(probeKey, OrvikLogging::kCategoriesValue, 0xC00));  // entry and exit lines
    ASSERT_TRUE(WriteText(probeKey, OrvikLogging::kLogFileNameValue, m_scratch.Path() + L"\\" + c.logFile));
    std::vector<std::wstring> output;
    {
        // Declared before the probe so that it is still capturing when the probe unloads.
        TrelwinTest::CDebugOutputCapture debugger;
        CProbe probe(ProbeBesideTests());
        ASSERT_TRUE(probe.IsLoaded());
        for (int i = 0; i < c.tracedCalls; ++i) probe.TracedCall();
        // Drops what loading and the traced calls sent to the debugger, leaving only the output of
        // the unload to compare.
        debugger.Clear();
        probe.Unload();
        output = debugger.Strings();
    }
    ::DeleteFileW((m_scratch.Path() + L"\\" + c.logFile).c_str());
    // An empty report stands for an empty list: no string at all may arrive, not even an empty
    // one.
    const std::vector<std::wstring> expected =
        *c.report ? std::vector<std::wstring>{c.report} : std::vector<std::wstring>{};
    EXPECT_EQ(output, expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UnloadReport,
    ::testing::Values(UnloadReportCase{"folder missing until the end", L"no such folder\\probe.log", 3,
                                       L"Log module LogProbe unloaded: 6 queued lines were not written\r\n"},
                      UnloadReportCase{"file reachable", L"probe.log", 3, L""}));

// --- the product DLL itself ---

TEST_F(ModuleLifetimeTest, FaxDllNamedObjectsLiveWhileLoadedAndNoHandleIsLeft) {
    { CFaxDll warmUp(FaxDllBesideTests()); }
    DWORD before = TrelwinTest::ProcessHandleCount();
    {
        CFaxDll dll(FaxDllBesideTests());
        ASSERT_TRUE(dll.IsLoaded()) << ::GetLastError();
        EXPECT_TRUE(AllBlockObjects(L"trelwinfax32", true));
        // The other base name gives this copy blocks of its own, which can come and go while the
        // first DLL stays loaded.
        CFaxDll renamed(m_scratch.CopyProbe(L"renamed", L"trelwinfax32_second.dll", FaxDllBesideTests()));
        ASSERT_TRUE(renamed.IsLoaded());
        EXPECT_TRUE(AllBlockObjects(L"trelwinfax32_second", true));
        renamed.Unload();
        EXPECT_TRUE(AllBlockObjects(L"trelwinfax32_second", false));
        EXPECT_TRUE(AllBlockObjects(L"trelwinfax32", true));
    }
    EXPECT_TRUE(AllBlockObjects(L"trelwinfax32", false));
    EXPECT_EQ(before, TrelwinTest::ProcessHandleCount());
}

TEST_F(ModuleLifetimeTest, FaxDllCopiesInTwoFoldersShareTheMonitorAndUnloadInLoadOrder) {
    ASSERT_TRUE(WriteText(m_executable.path(), OrvikLogging::kExtMonitorClsidValue, MONITOR_DOUBLE_CLSID_TEXT));
    ASSERT_TRUE(WriteDword(m_executable.path(), OrvikLogging::kExtMonitorFlagsValue, OrvikLogging::EXTMON_FLAG_ENTRY));
    // The mask enables entry and exit lines, but the monitor's flags ask for entries only, so each
    // call should count once below.
    ASSERT_TRUE(WriteDword(m_executable.path() + L"\\KavrelFaxAPI", OrvikLogging::kCategoriesValue, 0x00000C00));
    MonitorDouble::Journal journal;
    ASSERT_TRUE(journal.IsLoaded());
    journal.Clear();
    ASSERT_EQ(S_OK, ::CoInitializeEx(nullptr, COINIT_MULTITHREADED)) << "the host's own COM";
    {
        CFaxDll first(m_scratch.CopyProbe(L"a", L"trelwinfax32.dll", FaxDllBesideTests()));
        CFaxDll second(m_scratch.CopyProbe(L"b", L"trelwinfax32.dll", FaxDllBesideTests()));
        ASSERT_TRUE(first.IsLoaded());
        ASSERT_TRUE(second.IsLoaded());
        ASSERT_NE(first.Handle(), second.Handle());
        first.BytesAvailable();
        second.BytesAvailable();
        first.Unload();
        second.BytesAvailable();
    }
    EXPECT_TRUE(AllBlockObjects(L"trelwinfax32", false));
    // Three calls of BytesAvailable are expected as three entries: one through the first copy and
    // two through the second, the last of them after the first copy was unloaded.
    size_t entries = 0;
    for (const MonitorDouble::Call& call : journal.Calls())
        if (call.kind == MONITOR_CALL_ENTRY_NOTIFY) ++entries;
    EXPECT_EQ(3u, entries) << "one monitor for both copies, created once";
    // A single creation shows that the second copy used the monitor made by the first and did not
    // replace it after that copy's unload.
    size_t creations = 0;
    for (const MonitorDouble::Call& call : journal.Calls())
        if (call.kind == MONITOR_CALL_CREATE) ++creations;
    EXPECT_EQ(1u, creations);
    HRESULT after = ::CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    EXPECT_EQ(S_FALSE, after) << "the host's COM is still initialised";
    ::CoUninitialize();
    ::CoUninitialize();
}
