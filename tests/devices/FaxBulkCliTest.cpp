// faxbulk.exe as a user runs it: exit codes and messages, a transcript over the loop
// device, large transfers, the registry values of "log on/off", and show-log.
#include <gtest/gtest.h>

#include <cstring>
#include <cwchar>
#include <string>
#include <vector>

#include "logging/Settings.h"
#include "tests/devices/ChildProcess.h"
#include "tests/devices/TcpPeer.h"
#include "tests/support/LogFileReader.h"
#include "tests/support/ProgramFile.h"
#include "tests/support/TempFolder.h"

namespace {

using namespace OrvikLogging;
using DeviceTests::RunProgram;
using DeviceTests::RunResult;

const wchar_t kLoggingRoot[] = L"Software\\Daxtel\\Orvik\\Logging";
const wchar_t kSubjectKey[] = L"Software\\Daxtel\\Orvik\\Logging\\faxbulk_cli_subject.exe";
const char kSubject[] = "faxbulk_cli_subject.exe";

RunResult FaxBulk(const std::string& arguments) {
    return RunProgram(L"faxbulk.exe", std::wstring(arguments.begin(), arguments.end()));
}

std::wstring TempPath(const wchar_t* name) { return TrelwinTest::TempFolder() + L"faxbulk_cli_tests_" + name; }

std::string Narrow(const std::wstring& text) {
    return std::string(text.begin(), text.end());  // the tests' paths are ASCII
}

void WriteFileBytes(const std::wstring& path, const std::string& bytes) {
    OrvikUtils::UniqueFile file(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
    ASSERT_TRUE(file);
    DWORD written = 0;
    ASSERT_TRUE(WriteFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr));
}

// A file that the test makes and removes.
class TempFile {
public:
    TempFile(const wchar_t* name, const std::string& bytes) : m_path(TempPath(name)) { WriteFileBytes(m_path, bytes); }
    ~TempFile() { DeleteFileW(m_path.c_str()); }
    std::string Path() const { return Narrow(m_path); }

private:
    std::wstring m_path;
};

bool ReadDword(const std::wstring& key, const wchar_t* name, DWORD& value) {
    DWORD size = sizeof(value), type = 0;
    return RegGetValueW(HKEY_CURRENT_USER, key.c_str(), name, RRF_RT_ANY, &type, &value, &size) == ERROR_SUCCESS &&
           type == REG_DWORD;
}

bool ReadText(const std::wstring& key, const wchar_t* name, std::wstring& value) {
    wchar_t buffer[512];
    DWORD size = sizeof(buffer), type = 0;
    if (RegGetValueW(HKEY_CURRENT_USER, key.c_str(), name, RRF_RT_ANY, &type, buffer, &size) != ERROR_SUCCESS ||
        type != REG_SZ) {
        return false;
    }
    value = buffer;
    return true;
}

bool KeyExists(const std::wstring& key) {
    OrvikUtils::UniqueKey opened;
    bool exists = RegOpenKeyExW(HKEY_CURRENT_USER, key.c_str(), 0, KEY_READ, opened.put()) == ERROR_SUCCESS;
    if (!exists) opened.release();
    return exists;
}

class FaxBulkLog : public ::testing::Test {
protected:
    void TearDown() override { RegDeleteTreeW(HKEY_CURRENT_USER, kSubjectKey); }
};

TEST(FaxBulkCli, HelpDescribesEveryCommand) {
    RunResult help = FaxBulk("--help");
    EXPECT_EQ(help.exitCode, 0);
    for (const char* part : {"send TEXT", "echo-file", "read MS", "available", "flush", "faxbulk log on", "log off",
                             "log show", "show-log FILE", "fax send", "fax receive", "Exit codes"}) {
        EXPECT_NE(help.output.find(part), std::string::npos) << part;
    }
    EXPECT_EQ(FaxBulk("").exitCode, 1);
}

// Every command and subcommand answers --help with its part of the help, runs nothing, exits 0.
TEST(FaxBulkCli, EveryCommandAnswersHelp) {
    struct Case {
        const char* arguments;
        const char* part;
    };
    const Case kCases[] = {
        {"log --help", "faxbulk log on"},
        {"log on --help", "faxbulk log off"},
        {"log off x.exe --help", "log show"},
        {"log show -h", "faxbulk log on"},
        {"show-log --help", "show-log FILE"},
        {"show-log x.log --html -h", "show-capture CAP"},
        {"show-capture --help", "show-capture CAP"},
        {"fax --help", "faxbulk fax send"},
        {"fax send --help", "--retries N"},
        {"fax receive COM1 x.tif --help", "--overwrite"},
        {"loop --help", "send-file FILE"},
        {"COM3 read 10 --help", "echo-file FILE"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.arguments);
        RunResult run = FaxBulk(c.arguments);
        EXPECT_EQ(run.exitCode, 0);
        EXPECT_NE(run.output.find(c.part), std::string::npos) << run.output;
        EXPECT_NE(run.output.find("Exit codes"), std::string::npos) << run.output;
        EXPECT_EQ(run.output.find(": ok\n"), std::string::npos) << "a port was opened";
        EXPECT_EQ(run.error, "");
    }
    // fax --help names every option and every exit code of the fax commands.
    const std::string fax = FaxBulk("fax --help").output;
    for (const char* part : {"--min-good-lines",
                             "--max-bad-run",
                             "--max-pages",
                             "--overwrite",
                             "--json FILE|-",
                             "--retries N",
                             "--retry-wait S",
                             "--timeout S",
                             "--calls",
                             "--store",
                             "--coding",
                             "--ecm",
                             "--pbm",
                             "--rings",
                             "--capture",
                             "--id",
                             "--rate",
                             "--fine",
                             " 13 bad page",
                             "14 a page never confirmed",
                             "15 --max-pages",
                             "16 interrupted",
                             "17 OUTFILE cannot be written"}) {
        EXPECT_NE(fax.find(part), std::string::npos) << part;
    }
}

TEST(FaxBulkCli, FailuresGiveTheirExitCodeAndAMessage) {
    struct Case {
        const char* arguments;
        long exitCode;
        const char* message;
    };
    const Case kCases[] = {
        {"loop bogus", 1, "unknown action \"bogus\""},
        {"loop send", 1, "send needs an argument"},
        {"loop read soon", 1, "read needs milliseconds"},
        {"loop send \\q", 1, "unknown escape \\q"},
        {"log", 1, "say on, off or show"},
        {"log on", 1, "name one program"},
        {"log on x.exe --all", 1, "name one program"},
        {"log on x.exe --options nonsense", 1, "unknown option \"nonsense\""},
        {"log on x.exe --categories 0x10,what", 1, "unknown category \"what\""},
        {"log on x.exe --source a.cpp", 1, "--source needs --module"},
        {"log on x.exe --detail many", 1, "--detail must be a number"},
        {"show-log", 1, "name one log file"},
        {"fax", 1, "say fax send PORT NUMBER PAGE... or fax receive PORT OUTFILE"},
        {"fax send loop 5551212", 1, "fax send needs PORT NUMBER PAGE..."},
        {"fax receive loop", 1, "fax receive needs PORT OUTFILE"},
        {"fax send loop 1 p.pbm --rate 9601", 1, "--rate takes 2400, 4800, 7200, 9600, 12000 or 14400, not \"9601\""},
        {"fax send loop 1 p.pbm --rate +9600", 1, "--rate takes"},
        {"fax receive loop out.tif --rings 0", 1, "--rings takes a number from 1 to 20, not \"0\""},
        {"fax receive loop out.tif --timeout 5s", 1, "--timeout takes seconds"},
        {"fax send loop 1 p.pbm --id 123456789012345678901", 1, "longer than 20 characters"},
        {"fax send loop 1 p.pbm --capture", 1, "--capture needs a value"},
        {"fax send loop 1 p.pbm --colour", 1, "unknown option --colour"},
        {"fax send loop 1 p.pbm --retries many", 1, "--retries takes a number from 0 to 100, not \"many\""},
        {"fax send loop 1 p.pbm --retry-wait 0", 1, "--retry-wait takes seconds from 1 to 3600, not \"0\""},
        {"fax send loop 1 p.pbm --json", 1, "--json needs a value"},
        // Numbers: digits only, within the option's range.
        {"loop read -5", 1, "read needs milliseconds (0-4294967294), not \"-5\""},
        {"loop read 99999999999", 1, "read is out of range (0-4294967294)"},
        {"loop read 100ms", 1, "read needs milliseconds (0-4294967294), not \"100ms\""},
        {"loop read \" 100\"", 1, "read needs milliseconds"},
        {"log on x.exe --detail -1", 1, "--detail must be a number (0-4294967295), not \"-1\""},
        {"log on x.exe --poll 99999999999", 1, "--poll is out of range (0-4294967295)"},
        {"log on x.exe --options limit=99999999", 1, "limit is out of range (0-65535)"},
        {"log on x.exe --options date,limit=lots", 1, "limit needs a size in KB (0-65535), not \"lots\""},
        {"log on x.exe --categories 0x1FFFFFFFF", 1, "unknown category \"0x1FFFFFFFF\""},
        // Escapes, program names, commands that do not exist.
        {"loop send AB\\xZZ", 1, "\\x needs two hex digits"},
        {"loop send AB\\x4", 1, "\\x needs two hex digits"},
        {"log on faxapp", 1, "\"faxapp\" is no executable's file name"},
        {"log on faxapp --module KavrelFaxAPI", 1, "say faxapp.exe, or --force"},
        {"log frob", 1, "unknown log command \"frob\" (faxbulk --help lists the commands)"},
        {"--frob", 1, "unknown option \"--frob\" (faxbulk --help lists the commands)"},
        {"loop frob", 1, "unknown action \"frob\" (faxbulk --help lists the commands)"},
        {"frobnicate", 3, "\"frobnicate\" is no command either (faxbulk --help lists the commands)"},
        {"nosuchport send x", 3, "cannot open port \"nosuchport\""},
        {"loop send-file Z:\\no\\such\\file.bin", 6, "cannot read Z:\\no\\such\\file.bin"},
        {"show-log Z:\\no\\such\\file.log", 6, "cannot open"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.arguments);
        RunResult run = FaxBulk(c.arguments);
        EXPECT_EQ(run.exitCode, c.exitCode);
        EXPECT_NE(run.error.find(c.message), std::string::npos) << run.error;
    }
}

// faxbulk judges a name as the device library does, before opening; a device that fails
// to open is explained by the system's text for its error.
TEST(FaxBulkCli, FailedOpensSayWhatIsWrong) {
    const std::string refused = "tcp:127.0.0.1:" + std::to_string(DeviceTests::UnusedPort());
    struct Case {
        std::string port, reason;
    };
    const Case kCases[] = {
        {"COM3:abc", "after the port only :BAUD (a number) and then :FLOW (rtscts, xonxoff or none) may follow"},
        {"COM3:9600:xon", "after the port only :BAUD (a number) and then :FLOW (rtscts, xonxoff or none) may follow"},
        {"tcp:127.0.0.1", "the host needs a :PORT after it"},
        {"tcp:127.0.0.1:99999", "the TCP port must be a number in 1-65535"},
        {"rfc2217:127.0.0.1:7001:fast",
         "after the port only :BAUD (a number) and then :FLOW (rtscts, xonxoff or none) may follow"},
        {"foo",
         "not a port name: use loop, COMn[:BAUD][:FLOW], \\\\.\\COMn[:BAUD][:FLOW], tcp:HOST:PORT, "
         "rfc2217:HOST:PORT[:BAUD][:FLOW], t38:udp:HOST:PORT[,local=PORT][,redundancy=N][,version=V] or "
         "t38:sip:USER@HOST[:PORT][,OPTION]..."},
        {"t38:sip:127.0.0.1", "t38:sip: needs USER@ before the host, USER made of letters, digits and -.!%*_+`'~"},
        {"t38:sip:fax@127.0.0.1,register=0",
         "after t38:sip:USER@HOST[:PORT] only ,password=SECRET, ,auth=NAME, ,register=SECONDS (1-86400), ,local=PORT, "
         ",media=PORT (1-65535), ,ring=SECONDS (1-600), ,redundancy=N (0-8) and ,version=V (0-3) may follow"},
        {"t38:udp:127.0.0.1:4000,redundancy=9",
         "after t38:udp:HOST:PORT only ,local=PORT (1-65535), ,redundancy=N (0-8), ,version=V (0-3), "
         ",pace=0|1 and last ,capture=FILE may follow"},
        {refused, "(error 10061)"},
        {"COM4000", "(error 2)"},  // linked by no test (below 300) or benchmark (300-540)
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.port);
        RunResult run = FaxBulk(c.port + " available");
        EXPECT_EQ(run.exitCode, 3);
        EXPECT_EQ(run.error.find("faxbulk: cannot open port \"" + c.port + "\": "), 0u) << run.error;
        EXPECT_NE(run.error.find(c.reason + "\n"), std::string::npos) << run.error;
        EXPECT_EQ(run.output, "");
    }
}

// faxbulk alone in a folder: the product DLL is named with the system's reason.
TEST(FaxBulkCli, MissingProductDllIsNamedWithTheReason) {
    const std::wstring folder = L"faxbulk_alone_" + std::to_wstring(GetCurrentProcessId());
    const std::wstring copy = TrelwinTest::BesideProgram(folder + L"\\faxbulk.exe");
    ASSERT_TRUE(CreateDirectoryW(TrelwinTest::BesideProgram(folder).c_str(), nullptr));
    ASSERT_TRUE(CopyFileW(TrelwinTest::BesideProgram(L"faxbulk.exe").c_str(), copy.c_str(), FALSE));
    RunResult run = RunProgram(folder + L"\\faxbulk.exe", L"loop available");
    DeleteFileW(copy.c_str());
    RemoveDirectoryW(TrelwinTest::BesideProgram(folder).c_str());
    EXPECT_EQ(run.exitCode, 2);
    const std::string dll = Narrow(TrelwinTest::BesideProgram(folder + L"\\trelwinfax32.dll"));
    EXPECT_NE(run.error.find("cannot load " + dll + ": "), std::string::npos) << run.error;
    EXPECT_NE(run.error.find("(error 126); it and trelwin32.dll must lie beside faxbulk.exe"), std::string::npos)
        << run.error;
}

TEST(FaxBulkCli, LoopTranscriptShowsEachStep) {
    RunResult run = FaxBulk("loop send ATZ\\r\\x01 available read 300 send again flush available");
    EXPECT_EQ(run.exitCode, 0) << run.error;
    EXPECT_EQ(run.output,
              "open loop: ok\n"
              "sent 5 bytes: \"ATZ\\r\\x01\"\n"
              "available: 5 bytes\n"
              "read 5 bytes: \"ATZ\\r\\x01\"\n"
              "sent 5 bytes: \"again\"\n"
              "flush: pending input drained\n"
              "available: 0 bytes\n"
              "close: ok\n");
}

TEST(FaxBulkCli, LargeFileEchoesThroughTheLoopWithProgress) {
    std::string content;
    for (int i = 0; i < 100000; ++i) content += static_cast<char>(i * 7 % 251);
    TempFile file(L"echo.bin", content);
    RunResult run = FaxBulk("loop echo-file " + file.Path());
    EXPECT_EQ(run.exitCode, 0) << run.error;
    EXPECT_NE(run.output.find("100000 bytes sent and received back unchanged"), std::string::npos) << run.output;
    EXPECT_NE(run.error.find("100% 100000/100000 bytes"), std::string::npos) << run.error;
}

// Without reading back, the loop device fills up: faxbulk stops with the write code.
TEST(FaxBulkCli, DeviceThatTakesNoMoreBytesFailsTheSend) {
    TempFile file(L"full.bin", std::string(70000, 'x'));
    RunResult run = FaxBulk("loop send-file " + file.Path());
    EXPECT_EQ(run.exitCode, 4);
    EXPECT_NE(run.error.find("the device took no more bytes after 65536"), std::string::npos) << run.error;
}

// A file of 2 GB (sparse) is more than a 32-bit process can hold for send-file: the
// allocation fails, and faxbulk ends with its own code and says why, not the runtime's abort.
TEST(FaxBulkCli, MemoryThatCannotBeHadEndsWithItsOwnCode) {
    const LONGLONG kTooLarge = 0x7FFFFFFF;
    TempFile file(L"huge.bin", "");
    {
        OrvikUtils::UniqueFile sized(
            CreateFileW(TempPath(L"huge.bin").c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr));
        ASSERT_TRUE(sized);
        LARGE_INTEGER size{};
        size.QuadPart = kTooLarge;
        ASSERT_TRUE(SetFilePointerEx(sized.get(), size, nullptr, FILE_BEGIN) && SetEndOfFile(sized.get()));
    }
    RunResult run = FaxBulk("loop send-file " + file.Path());
    EXPECT_EQ(run.exitCode, 9);
    EXPECT_NE(run.error.find("faxbulk: out of memory\n"), std::string::npos) << run.error;
}

TEST_F(FaxBulkLog, OnWritesTheDefaultsAtTheProgramLevel) {
    RunResult run = FaxBulk(std::string("log on ") + kSubject);
    EXPECT_EQ(run.exitCode, 0) << run.error;
    DWORD options = 0, categories = 0;
    std::wstring file;
    ASSERT_TRUE(ReadDword(kSubjectKey, L"LogOptions", options));
    ASSERT_TRUE(ReadDword(kSubjectKey, L"LogCategories", categories));
    ASSERT_TRUE(ReadText(kSubjectKey, L"LogFileName", file));
    EXPECT_EQ(options, LOGO_DATE | LOGO_TIME | LOGO_THREAD_ID | LOGO_INDENT | LOGO_DURATION);
    EXPECT_EQ(categories, LOGF_ENTRY | LOGF_EXIT | LOGF_IP | LOGF_ERROR_TEXT | LOGF_HEADER);
    EXPECT_EQ(file, L"%TEMP%\\faxbulk_cli_subject.log");
    EXPECT_NE(run.output.find("LogOptions           REG_DWORD  0x0B600000 (indent,duration,date,time,tid)"),
              std::string::npos)
        << run.output;
}

TEST_F(FaxBulkLog, OnWritesWhatIsGivenAtTheSourceFileLevel) {
    RunResult run = FaxBulk(std::string("log on ") + kSubject +
                            " --module KavrelFaxAPI --source bulk\\FaxCompIO.cpp --file C:\\fax.log"
                            " --options date,time,limit=64 --categories entry,exit,0x10 --detail 2");
    EXPECT_EQ(run.exitCode, 0) << run.error;
    std::wstring key = std::wstring(kSubjectKey) + L"\\KavrelFaxAPI\\faxcompio";
    DWORD options = 0, categories = 0, detail = 0;
    std::wstring file;
    ASSERT_TRUE(ReadDword(key, L"LogOptions", options));
    ASSERT_TRUE(ReadDword(key, L"LogCategories", categories));
    ASSERT_TRUE(ReadDword(key, L"LogInfoDetailLevel", detail));
    ASSERT_TRUE(ReadText(key, L"LogFileName", file));
    EXPECT_EQ(options, LOGO_DATE | LOGO_TIME | 64u);
    EXPECT_EQ(categories, LOGF_ENTRY | LOGF_EXIT | LOGF_INFO);
    EXPECT_EQ(detail, 2u);
    EXPECT_EQ(file, L"C:\\fax.log");
}

TEST_F(FaxBulkLog, OffRemovesTheProgramsSettings) {
    ASSERT_EQ(FaxBulk(std::string("log on ") + kSubject + " --module KavrelFaxAPI").exitCode, 0);
    ASSERT_TRUE(KeyExists(std::wstring(kSubjectKey) + L"\\KavrelFaxAPI"));
    RunResult run = FaxBulk(std::string("log off ") + kSubject);
    EXPECT_EQ(run.exitCode, 0) << run.error;
    EXPECT_FALSE(KeyExists(kSubjectKey));
    EXPECT_NE(run.output.find("faxbulk_cli_subject.exe: no settings"), std::string::npos) << run.output;
}

TEST_F(FaxBulkLog, NameWithoutExeIsWrittenOnlyWithForce) {
    const std::wstring bareKey(kSubjectKey, wcslen(kSubjectKey) - wcslen(L".exe"));
    const std::string bare(kSubject, strlen(kSubject) - strlen(".exe"));
    EXPECT_EQ(FaxBulk("log on " + bare).exitCode, 1);
    EXPECT_FALSE(KeyExists(bareKey));
    RunResult forced = FaxBulk("log on " + bare + " --force");
    EXPECT_EQ(forced.exitCode, 0) << forced.error;
    EXPECT_TRUE(KeyExists(bareKey));
    EXPECT_EQ(FaxBulk("log off " + bare).exitCode, 0);
    EXPECT_FALSE(KeyExists(bareKey));
}

TEST_F(FaxBulkLog, FileInAMissingFolderIsWrittenWithAWarning) {
    struct Case {
        std::string file;
        const char* warning;  // nullptr: none
    };
    const std::string temp = Narrow(TrelwinTest::TempFolder());
    const Case kCases[] = {
        {"C:\\faxbulk_no_such_folder\\fax.log", "warning: the folder C:\\faxbulk_no_such_folder does not exist"},
        {"%TEMP%\\faxbulk_no_such_folder\\fax.log", "faxbulk_no_such_folder does not exist"},
        {temp + "fax.log", nullptr},
        {"%TEMP%\\fax.log", nullptr},
        {"fax.log", nullptr},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.file);
        RunResult run = FaxBulk(std::string("log on ") + kSubject + " --file " + c.file);
        EXPECT_EQ(run.exitCode, 0) << run.error;
        std::wstring file;
        EXPECT_TRUE(ReadText(kSubjectKey, L"LogFileName", file));
        EXPECT_EQ(Narrow(file), c.file);
        if (c.warning) {
            EXPECT_NE(run.error.find(c.warning), std::string::npos) << run.error;
        } else {
            EXPECT_EQ(run.error.find("warning"), std::string::npos) << run.error;
        }
    }
}

// The loop device answers an empty read at once: a read of a second asks it a few dozen
// times at most (once per pause), not thousands. The program's own lines count the calls;
// it runs as a copy of its own, so that faxbulk.exe runs of other tests (fax sessions)
// neither log into this file nor get this test's logging.
TEST(FaxBulkCli, ReadOnADeviceThatAnswersAtOnceDoesNotSpin) {
    const std::wstring log = TempPath(L"read_pace.log");
    const std::wstring copy = TrelwinTest::BesideProgram(L"faxbulk_read_pace.exe");
    DeleteFileW(log.c_str());
    ASSERT_TRUE(CopyFileW(TrelwinTest::BesideProgram(L"faxbulk.exe").c_str(), copy.c_str(), FALSE));
    ASSERT_EQ(
        FaxBulk("log on faxbulk_read_pace.exe --file " + Narrow(log) + " --options 0 --categories entry").exitCode, 0);
    RunResult run = RunProgram(L"faxbulk_read_pace.exe", L"loop read 1000");
    EXPECT_EQ(FaxBulk("log off faxbulk_read_pace.exe").exitCode, 0);
    DeleteFileW(copy.c_str());
    EXPECT_EQ(run.exitCode, 0) << run.error;
    EXPECT_EQ(run.output, "open loop: ok\nread 0 bytes: \"\"\nclose: ok\n");
    const std::wstring text = TrelwinTest::ReadLogText(log);
    DeleteFileW(log.c_str());
    size_t reads = 0;
    for (size_t at = text.find(L"KavrelFax::ReadBulk"); at != std::wstring::npos;
         at = text.find(L"KavrelFax::ReadBulk", at + 1)) {
        ++reads;
    }
    EXPECT_GE(reads, 1u) << "the program's lines are in the log";
    EXPECT_LE(reads, 1000u / 50 + 2) << "one ReadBulk per 50 ms pause at most, and the last one";
}

// The poll interval lives at the root, shared by all programs (hence the test's lock).
TEST_F(FaxBulkLog, PollTimeGoesToTheRoot) {
    DWORD before = 0;
    bool hadBefore = ReadDword(kLoggingRoot, L"LogParmsPollTime", before);
    RunResult run = FaxBulk(std::string("log on ") + kSubject + " --poll 7");
    EXPECT_EQ(run.exitCode, 0) << run.error;
    DWORD poll = 0;
    EXPECT_TRUE(ReadDword(kLoggingRoot, L"LogParmsPollTime", poll));
    EXPECT_EQ(poll, 7u);
    OrvikUtils::UniqueKey root;
    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, kLoggingRoot, 0, KEY_SET_VALUE, root.put()), ERROR_SUCCESS);
    if (hadBefore) {
        RegSetValueExW(root.get(), L"LogParmsPollTime", 0, REG_DWORD, reinterpret_cast<BYTE*>(&before), sizeof(before));
    } else {
        RegDeleteValueW(root.get(), L"LogParmsPollTime");
    }
}

std::string Utf16Le(const std::wstring& text) {
    std::string bytes;
    for (wchar_t c : text) {
        bytes += static_cast<char>(c & 0xFF);
        bytes += static_cast<char>(c >> 8);
    }
    return bytes;
}

TEST(FaxBulkCli, ShowLogPrintsUtf16AsUtf8) {
    const std::wstring text = L"(->) OpenBulk \x00E4\x20AC \xD83D\xDCE0\r\nzwei\r\n";
    const std::string utf8 = "(->) OpenBulk \xC3\xA4\xE2\x82\xAC \xF0\x9F\x93\xA0\r\nzwei\r\n";
    struct Case {
        const wchar_t* name;
        std::string bytes;
        std::string expected;
        const char* warning;
    };
    const Case kCases[] = {
        {L"plain.log", Utf16Le(text), utf8, nullptr},
        {L"bom.log", Utf16Le(L"\xFEFF" + text), utf8, nullptr},
        {L"odd.log", Utf16Le(text) + "x", utf8, "half a character"},
        {L"lone.log",
         Utf16Le(L"a\xD800"
                 L"b"),
         "a\xEF\xBF\xBD"
         "b",
         nullptr},
        {L"empty.log", "", "", nullptr},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(Narrow(c.name));
        TempFile file(c.name, c.bytes);
        RunResult run = FaxBulk("show-log " + file.Path());
        EXPECT_EQ(run.exitCode, 0);
        EXPECT_EQ(run.output, c.expected);
        if (c.warning) {
            EXPECT_NE(run.error.find(c.warning), std::string::npos) << run.error;
        }
    }
}

}  // namespace
