// The log writer writes to disk files only. A configured path that names a serial
// line (COM8, linked to a pty that records every byte it receives) or a named pipe (a
// server end made here) is never written to, nor, where the name tells, even opened;
// the line waits in the queue and the debugger output gives the reason.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DebugOutputCapture.h"
#include "LogFileReader.h"
#include "ProgramFile.h"
#include "TraceTestSupport.h"
#include "logging/LogModule.h"
#include "logging/LogWriter.h"
#include "logging/RegistryConfig.h"
#include "logging/Settings.h"
#include "tools/common/ProductLibrary.h"
#include "utils/DiskFile.h"
#include "utils/Handles.h"

using namespace OrvikLogging;
using OrvikUtils::kNotADiskFileText;
using OrvikUtils::NamesADevice;
using TrelwinTest::CDebugOutputCapture;

namespace {

constexpr wchar_t kComLine[] = L"\\\\.\\COM8";
constexpr char kSentinel[] = "SENTINEL";
constexpr DWORD kArrivalWaitMs = 10000;
constexpr DWORD kArrivalStepMs = 50;

// What the listening line's fixture (device-line.sh) recorded, as bytes.
std::wstring DeviceLineFolder() {
    wchar_t build[MAX_PATH] = {};
    const DWORD length = ::GetEnvironmentVariableW(L"TRELWIN_BUILD_DIR", build, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) return std::wstring();
    std::wstring folder = L"Z:" + std::wstring(build, length) + L"/log-device-line/";
    for (wchar_t& c : folder) {
        if (c == L'/') c = L'\\';
    }
    return folder;
}
std::string ReceivedOnTheLine() { return TrelwinTest::ReadFileBytes(DeviceLineFolder() + L"received"); }

// Writes the sentinel to the line itself and waits until the recorder has it: whatever
// the recorder holds then from `offset` on is everything that reached the line since.
std::string EverythingThatReachedTheLineSince(size_t offset) {
    OrvikUtils::UniqueFile line(::CreateFileW(kComLine, GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr));
    DWORD written = 0;
    if (!line || !::WriteFile(line.get(), kSentinel, sizeof(kSentinel) - 1, &written, nullptr)) {
        return "(the line cannot be written: error " + std::to_string(::GetLastError()) + ")";
    }
    line.reset();
    std::string received;
    for (DWORD waited = 0; waited < kArrivalWaitMs; waited += kArrivalStepMs) {
        received = ReceivedOnTheLine();
        received.erase(0, offset);
        if (received.find(kSentinel) != std::string::npos) break;
        ::Sleep(kArrivalStepMs);
    }
    return received;
}

class DeviceLogPathTest : public ::testing::Test {
protected:
    // What an entry point does for a line: prepare the file, then emit.
    void Log(const std::wstring& path, uint32_t options, const std::wstring& text) {
        m_record.path = path;
        m_settings.logFile = &m_record;
        m_settings.options = options;
        m_settings.categoryMask = LOGF_LEVEL_MASK;
        const auto hold = m_module.lock.Enter();
        PrepareLogFile(m_module, m_settings);
        EmitLine(m_module, m_settings, 0, 0, text);
    }
    // The debugger output of one refused line: the writer's open failure, with the reason.
    static std::vector<std::wstring> RefusalOutput(const std::wstring& path) {
        return {kOpenFailureIntro, path, L">\r\n", kNotADiskFileText, L"\r\n"};
    }

    CLogModule m_module{"DeviceLogPathModule"};
    CLogFileRecord m_record;
    CSettingsRecord m_settings;
};

struct DevicePathCase {
    const char* what;
    const wchar_t* path;
    uint32_t options;
    bool inLineFolder;  // the path is a name in the fixture's folder (Z:)
};

void PrintTo(const DevicePathCase& c, std::ostream* os) { *os << c.what; }

class SerialLinePath : public DeviceLogPathTest, public ::testing::WithParamInterface<DevicePathCase> {
protected:
    std::wstring Path() const { return (GetParam().inLineFolder ? DeviceLineFolder() : L"") + GetParam().path; }
};

TEST_P(SerialLinePath, GetsNoByteAndTheLineWaitsWithTheReason) {
    ASSERT_FALSE(DeviceLineFolder().empty()) << "TRELWIN_BUILD_DIR names the build";
    const size_t before = ReceivedOnTheLine().size();
    const std::wstring path = Path();
    {
        CDebugOutputCapture debugger;
        Log(path, GetParam().options, L"for the file only");
        EXPECT_EQ(debugger.Strings(), RefusalOutput(path));
    }
    EXPECT_EQ(m_module.commit.HoldWriter().State().unwrittenLines.size(), 2u) << "the start marker and the line";
    EXPECT_EQ(EverythingThatReachedTheLineSince(before), kSentinel);
    m_module.commit.HoldWriter().State().unwrittenLines.Clear();
}

INSTANTIATE_TEST_SUITE_P(Cases, SerialLinePath,
                         ::testing::Values(
                             // Refused by name, before any open.
                             DevicePathCase{"reserved name with an extension", L"C:\\com8.log", 0, false},
                             DevicePathCase{"reserved name in a folder that does not exist",
                                            L"C:\\no_such_folder\\COM8.txt", 0, false},
                             DevicePathCase{"bare reserved name", L"com8", 0, false},
                             DevicePathCase{"device namespace", L"\\\\.\\COM8", 0, false},
                             DevicePathCase{"device namespace, emptied", L"\\\\?\\com8", LOGO_OVERWRITE, false},
                             // An ordinary name that the host maps to the pty: opened, seen to be no disk file, closed.
                             DevicePathCase{"a path to the pty itself", L"tty", 0, true},
                             DevicePathCase{"a path to the pty itself, emptied", L"tty", LOGO_OVERWRITE, true}));

// The product as a fax program meets it: its log file configured as the serial line in
// the registry. Both traced lines wait with the reason, the line gets nothing, and the
// DLL says at unload how many lines went unwritten.
TEST(ProductLogPath, SerialLineAsLogFileGetsNoByteFromATracedCall) {
    TraceTests::CModuleSettingsKey settings(L"KavrelFaxAPI");
    settings.SetString(kLogFileNameValue, L"C:\\COM8.log");
    settings.SetDword(kCategoriesValue, LOGF_ENTRY | LOGF_EXIT);
    const size_t before = ReceivedOnTheLine().size();
    std::vector<std::wstring> output;
    {
        CDebugOutputCapture debugger;
        Tools::ProductLibrary dll(TrelwinTest::ReferenceFolder());
        ASSERT_TRUE(dll.Loaded()) << dll.LoadError();
        EXPECT_EQ(dll.BytesAvailable(), 0u);
        dll.Unload();
        output = debugger.Strings();
    }
    std::vector<std::wstring> expected;
    for (int line = 0; line < 2; ++line) {
        for (const std::wstring& piece :
             {std::wstring(kOpenFailureIntro), std::wstring(L"c:\\com8.log"), std::wstring(L">\r\n"),
              std::wstring(kNotADiskFileText), std::wstring(L"\r\n")}) {
            expected.push_back(piece);
        }
    }
    expected.push_back(L"Log module KavrelFaxAPI unloaded: 2 queued lines were not written\r\n");
    EXPECT_EQ(output, expected);
    EXPECT_EQ(EverythingThatReachedTheLineSince(before), kSentinel);
}

// A named pipe's server end, waiting for a client.
class CPipeServer {
public:
    explicit CPipeServer(const std::wstring& name)
        : m_pipe(::CreateNamedPipeW(name.c_str(), PIPE_ACCESS_INBOUND | FILE_FLAG_OVERLAPPED,
                                    PIPE_TYPE_BYTE | PIPE_READMODE_BYTE, 1, 4096, 4096, 0, nullptr)),
          m_event(::CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}
    bool IsListening() const { return static_cast<bool>(m_pipe); }
    // Asks for a client: has one connected by now (also one that came and went)?
    bool ClientCameMeanwhile() {
        m_overlapped.hEvent = m_event.get();
        if (::ConnectNamedPipe(m_pipe.get(), &m_overlapped)) return true;
        const DWORD error = ::GetLastError();
        return error == ERROR_PIPE_CONNECTED || error == ERROR_NO_DATA;
    }
    bool ClientConnectsWithin(DWORD ms) { return ::WaitForSingleObject(m_event.get(), ms) == WAIT_OBJECT_0; }
    ~CPipeServer() {
        if (m_pipe) ::CancelIo(m_pipe.get());
    }
    CPipeServer(const CPipeServer&) = delete;
    CPipeServer& operator=(const CPipeServer&) = delete;

private:
    OrvikUtils::UniqueFile m_pipe;
    OrvikUtils::UniqueHandle m_event;
    OVERLAPPED m_overlapped{};
};

std::wstring PipeName() { return L"trelwin_device_log_path_" + std::to_wstring(::GetCurrentProcessId()); }

struct PipePathCase {
    const char* what;
    const wchar_t* lead;  // before the pipe's name
    uint32_t options;
};

void PrintTo(const PipePathCase& c, std::ostream* os) { *os << c.what; }

class NamedPipePath : public DeviceLogPathTest, public ::testing::WithParamInterface<PipePathCase> {};

TEST_P(NamedPipePath, SeesNoClientAndTheLineWaitsWithTheReason) {
    CPipeServer server(L"\\\\.\\pipe\\" + PipeName());
    ASSERT_TRUE(server.IsListening()) << ::GetLastError();
    const std::wstring path = GetParam().lead + PipeName();
    {
        CDebugOutputCapture debugger;
        Log(path, GetParam().options, L"for the file only");
        EXPECT_EQ(debugger.Strings(), RefusalOutput(path));
    }
    EXPECT_EQ(m_module.commit.HoldWriter().State().unwrittenLines.size(), 2u);
    EXPECT_FALSE(server.ClientCameMeanwhile());
    // The server does see a client that opens the pipe.
    OrvikUtils::UniqueFile client(
        ::CreateFileW((L"\\\\.\\pipe\\" + PipeName()).c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(client) << ::GetLastError();
    EXPECT_TRUE(server.ClientConnectsWithin(kArrivalWaitMs));
    m_module.commit.HoldWriter().State().unwrittenLines.Clear();
}

INSTANTIATE_TEST_SUITE_P(Cases, NamedPipePath,
                         ::testing::Values(PipePathCase{"local device lead", L"\\\\.\\pipe\\", 0},
                                           PipePathCase{"forward slashes", L"//./pipe/", 0},
                                           PipePathCase{"no-parse lead", L"\\\\?\\pipe\\", 0},
                                           PipePathCase{"unique name in the pipe folder", L"\\\\.\\pipe\\",
                                                        LOGO_OVERWRITE | LOGO_UNIQUE_NAME}));

struct NameCase {
    const wchar_t* path;
    bool device;
};

void PrintTo(const NameCase& c, std::ostream* os) {
    *os << std::string(c.path, c.path + wcslen(c.path)) << (c.device ? " names a device" : " names a file");
}

class PathNames : public ::testing::TestWithParam<NameCase> {};

TEST_P(PathNames, AreTakenForDevicesAsTheSystemTakesThem) {
    EXPECT_EQ(NamesADevice(GetParam().path), GetParam().device);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PathNames,
    ::testing::Values(NameCase{L"C:\\logs\\fax.log", false}, NameCase{L"C:\\logs\\com8\\fax.log", false},
                      NameCase{L"C:\\logs\\COM10.log", false}, NameCase{L"C:\\logs\\com0.log", false},
                      NameCase{L"C:\\logs\\console.log", false}, NameCase{L"C:\\logs\\nul_or_not.log", false},
                      NameCase{L"\\\\?\\C:\\logs\\fax.log", false}, NameCase{L"\\\\.\\C:\\logs\\fax.log", false},
                      NameCase{L"\\??\\C:\\logs\\fax.log", false}, NameCase{L"\\\\server\\share\\fax.log", false},
                      NameCase{L"fax.log", false}, NameCase{L"C:\\logs\\com7.log", true},
                      NameCase{L"C:\\logs\\LPT1.tar.gz", true}, NameCase{L"C:\\logs\\Nul", true},
                      NameCase{L"con", true}, NameCase{L"prn.txt", true}, NameCase{L"C:/logs/aux.log", true},
                      NameCase{L"C:com3.log", true}, NameCase{L"C:\\logs\\com9 .log", true},
                      NameCase{L"C:\\logs\\com1:", true}, NameCase{L"C:\\logs\\LPT\u00B2.log", true},
                      NameCase{L"\\\\.\\pipe\\fax", true}, NameCase{L"\\\\?\\UNC\\server\\share\\fax.log", true},
                      NameCase{L"\\\\?\\C:", true}, NameCase{L"\\\\.\\PhysicalDrive0", true},
                      NameCase{L"\\??\\pipe\\fax", true}, NameCase{L"//?/pipe/fax", true}));

}  // namespace
