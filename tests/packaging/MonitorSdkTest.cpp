// What a monitor author gets: orvik/ExtMonitor.h and ExtMonitor.idl agree with the interface
// the DLL calls, and
// the example monitor of the installed tree's sources works as its README says: registered
// with Wine's regsvr32 /i:machine, named for this program, its notifications on this traced
// program's debugger output, and gone from the registry after regsvr32 /u /i:machine.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "logging/ExtMonitor.h"
#include "logging/RegistryConfig.h"
#include "logging/Settings.h"
#include "orvik/ExtMonitor.h"
#include "packaging/example-monitor/ExampleMonitorClass.h"
#include "tests/support/DebugOutputCapture.h"
#include "tests/support/ProgramFile.h"
#include "tools/common/ProductLibrary.h"
#include "tests/support/ProgramStart.h"
#include "tests/support/TraceTestSupport.h"
#include "utils/Handles.h"

extern "C" const IID* MonitorIidSeenFromC(void);
extern "C" const IID* MonitorIidFromIdl(void);
extern "C" unsigned MonitorFlagsSeenFromC(void);

namespace {

// --- The public header against the DLL's own declaration -------------------------------

TEST(MonitorHeader, IidAndFlagsAreTheOnesTheDllUses) {
    EXPECT_TRUE(IsEqualGUID(IID_IExtMonitor, OrvikLogging::IID_IExtMonitor));
    EXPECT_TRUE(IsEqualGUID(*MonitorIidSeenFromC(), OrvikLogging::IID_IExtMonitor));
    EXPECT_TRUE(IsEqualGUID(*MonitorIidFromIdl(), OrvikLogging::IID_IExtMonitor));
    EXPECT_EQ(static_cast<uint32_t>(EXTMON_FLAG_CLASS), OrvikLogging::EXTMON_FLAG_CLASS);
    EXPECT_EQ(static_cast<uint32_t>(EXTMON_FLAG_ENTRY), OrvikLogging::EXTMON_FLAG_ENTRY);
    EXPECT_EQ(static_cast<uint32_t>(EXTMON_FLAG_EXIT), OrvikLogging::EXTMON_FLAG_EXIT);
    EXPECT_EQ(MonitorFlagsSeenFromC(), 0x1u | 0x2u << 8 | 0x4u << 16);
}

// A monitor written against the public header, called as the DLL calls it.
class NamingMonitor : public ::IExtMonitor {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void**) override { return E_NOTIMPL; }
    ULONG STDMETHODCALLTYPE AddRef() override { return 1; }
    ULONG STDMETHODCALLTYPE Release() override { return Called(L"Release"), 0; }
    HRESULT STDMETHODCALLTYPE Reserved3() override { return Called(L"Reserved3"); }
    HRESULT STDMETHODCALLTYPE Reserved4() override { return Called(L"Reserved4"); }
    HRESULT STDMETHODCALLTYPE Reserved5() override { return Called(L"Reserved5"); }
    HRESULT STDMETHODCALLTYPE Reserved6() override { return Called(L"Reserved6"); }
    HRESULT STDMETHODCALLTYPE Start(BSTR, BSTR) override { return Called(L"Start"); }
    HRESULT STDMETHODCALLTYPE Stop(BSTR) override { return Called(L"Stop"); }
    HRESULT STDMETHODCALLTYPE ClassNotify(BSTR) override { return Called(L"ClassNotify"); }
    HRESULT STDMETHODCALLTYPE EntryNotify(BSTR) override { return Called(L"EntryNotify"); }
    HRESULT STDMETHODCALLTYPE ExitNotify(BSTR) override { return Called(L"ExitNotify"); }

    std::vector<std::wstring> calls;

private:
    HRESULT Called(const wchar_t* name) {
        calls.push_back(name);
        return S_OK;
    }
};

TEST(MonitorHeader, SlotsAreTheOnesTheDllCalls) {
    NamingMonitor monitor;
    // Through a pointer the compiler cannot follow, as the DLL gets it from CoCreateInstance.
    void* volatile handedOver = static_cast<::IExtMonitor*>(&monitor);
    auto* asTheDllSeesIt = static_cast<OrvikLogging::IExtMonitor*>(handedOver);
    asTheDllSeesIt->Start(nullptr, nullptr);
    asTheDllSeesIt->Stop(nullptr);
    asTheDllSeesIt->ClassNotify(nullptr);
    asTheDllSeesIt->EntryNotify(nullptr);
    asTheDllSeesIt->ExitNotify(nullptr);
    asTheDllSeesIt->Release();
    EXPECT_EQ(monitor.calls, (std::vector<std::wstring>{L"Start", L"Stop", L"ClassNotify", L"EntryNotify",
                                                        L"ExitNotify", L"Release"}));
}

// --- The example monitor ----------------------------------------------------------------

constexpr wchar_t kClassKey[] = L"Software\\Classes\\CLSID\\" EXAMPLE_MONITOR_CLSID_TEXT;
constexpr wchar_t kServerKey[] = L"Software\\Classes\\CLSID\\" EXAMPLE_MONITOR_CLSID_TEXT L"\\InprocServer32";
constexpr wchar_t kParmFile[] = L"C:\\example-monitor.ini";
constexpr DWORD kRegsvr32Wait = 60000;

std::wstring ExampleMonitorPath() { return TrelwinTest::BesideProgram(L"example_monitor.dll"); }

// regsvr32 from the system folder; its exit code (-1 when it did not start or end).
long Regsvr32(const std::wstring& switches) {
    wchar_t system[MAX_PATH] = {};
    UINT length = ::GetSystemDirectoryW(system, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) return -1;
    OrvikUtils::UniqueHandle process = TrelwinTest::StartProgram(std::wstring(system) + L"\\regsvr32.exe",
                                                                 switches + L" \"" + ExampleMonitorPath() + L"\"");
    return process ? TrelwinTest::ExitCodeWithin(process.get(), kRegsvr32Wait) : -1;
}

// The server path registered under root, empty when there is none.
std::wstring RegisteredServer(HKEY root) {
    wchar_t path[MAX_PATH] = {};
    DWORD bytes = sizeof(path);
    if (::RegGetValueW(root, kServerKey, nullptr, RRF_RT_REG_SZ, nullptr, path, &bytes) != ERROR_SUCCESS) return L"";
    return path;
}

bool ClassKeyExists(HKEY root) {
    OrvikUtils::UniqueKey key;
    return ::RegOpenKeyExW(root, kClassKey, 0, KEY_READ, key.put()) == ERROR_SUCCESS;
}

class ExampleMonitor : public ::testing::Test {
protected:
    // Whatever the test reached, the classes it may have registered go again.
    void TearDown() override {
        ::RegDeleteTreeW(HKEY_LOCAL_MACHINE, kClassKey);
        ::RegDeleteTreeW(HKEY_CURRENT_USER, kClassKey);
    }
};

TEST_F(ExampleMonitor, RegisteredForTheMachineItReportsEveryNotificationThenUnregisters) {
    ASSERT_EQ(Regsvr32(L"/s /i:machine"), 0);
    // regsvr32 /i: first DllRegisterServer (the user), then DllInstall (the machine).
    EXPECT_EQ(RegisteredServer(HKEY_LOCAL_MACHINE), ExampleMonitorPath());
    EXPECT_EQ(RegisteredServer(HKEY_CURRENT_USER), ExampleMonitorPath());

    std::vector<std::wstring> strings;
    {
        TraceTests::CTempLogFile log(L"example-monitor");
        TraceTests::CModuleSettingsKey settings(L"KavrelFaxAPI");
        settings.SetString(OrvikLogging::kLogFileNameValue, log.Path());
        settings.SetDword(OrvikLogging::kCategoriesValue, OrvikLogging::LOGF_ENTRY | OrvikLogging::LOGF_EXIT);
        settings.SetExecutableString(OrvikLogging::kExtMonitorClsidValue, EXAMPLE_MONITOR_CLSID_TEXT);
        settings.SetExecutableDword(OrvikLogging::kExtMonitorFlagsValue,
                                    EXTMON_FLAG_CLASS | EXTMON_FLAG_ENTRY | EXTMON_FLAG_EXIT);
        settings.SetExecutableString(OrvikLogging::kExtMonitorParmFileValue, kParmFile);
        TrelwinTest::CDebugOutputCapture debugger;
        {
            Tools::ProductLibrary bulk(TrelwinTest::ReferenceFolder());
            ASSERT_TRUE(bulk.Loaded());
            EXPECT_TRUE(bulk.OpenBulk("loop"));
            EXPECT_TRUE(bulk.CloseBulk());
        }
        strings = debugger.Strings();
    }
    const std::wstring start = std::wstring(L"ExampleMonitor: Start ") + kParmFile + L" " + kParmFile + L"\n";
    for (const std::wstring& expected : {start, std::wstring(L"ExampleMonitor: ClassNotify KavrelFax\n"),
                                         std::wstring(L"ExampleMonitor: EntryNotify KavrelFax::OpenBulk\n"),
                                         std::wstring(L"ExampleMonitor: ExitNotify KavrelFax::OpenBulk\n"),
                                         std::wstring(L"ExampleMonitor: EntryNotify KavrelFax::CloseBulk\n"),
                                         std::wstring(L"ExampleMonitor: ExitNotify KavrelFax::CloseBulk\n")}) {
        EXPECT_NE(std::find(strings.begin(), strings.end(), expected), strings.end())
            << testing::PrintToString(expected) << " not among " << testing::PrintToString(strings);
    }

    EXPECT_EQ(Regsvr32(L"/s /u /i:machine"), 0);
    EXPECT_FALSE(ClassKeyExists(HKEY_LOCAL_MACHINE));
    EXPECT_FALSE(ClassKeyExists(HKEY_CURRENT_USER));
}

TEST_F(ExampleMonitor, InstallRefusesAnUnknownScope) {
    EXPECT_NE(Regsvr32(L"/s /i:everyone"), 0);
    EXPECT_FALSE(ClassKeyExists(HKEY_LOCAL_MACHINE));
}

}  // namespace
