// dbgcapture.exe receiving this test's OutputDebugString through the DBWIN buffer.
#include <gtest/gtest.h>

#include <cwchar>
#include <string>

#include "tests/devices/ChildProcess.h"

namespace {

using DeviceTests::ChildProcess;

const DWORD kStartMs = 20000;
const DWORD kEndMs = 30000;
const char kListening[] = "dbgcapture: listening";

// The capture ends after count messages from this process. The 60 second limit is longer than
// kEndMs, so a missing message shows up as a failed Wait rather than a normal end.
std::wstring OwnMessagesArguments(int count) {
    return L"--pid " + std::to_wstring(GetCurrentProcessId()) + L" --count " + std::to_wstring(count) +
           L" --duration 60000";
}

TEST(DbgCapture, PrintsEachMessageOfTheWatchedProcess) {
    ChildProcess capture;
    ASSERT_TRUE(capture.Start(L"dbgcapture.exe", OwnMessagesArguments(2)));
    // Messages sent before the capture is listening would be lost, so each test waits for this
    // line first.
    ASSERT_TRUE(capture.WaitForError(kListening, kStartMs)) << capture.Error();
    OutputDebugStringA("first line\r\n");
    OutputDebugStringW(L"second");
    EXPECT_EQ(capture.Wait(kEndMs), 0);
    std::string pid = "[" + std::to_string(GetCurrentProcessId()) + "] ";
    // The carriage return and line feed come out as a single newline, and the second message, sent
    // without one, gets its own.
    EXPECT_EQ(capture.Output(), pid + "first line\n" + pid + "second\n");
}

TEST(DbgCapture, OnlyOneMonitorAtATime) {
    ChildProcess first;
    ASSERT_TRUE(first.Start(L"dbgcapture.exe", OwnMessagesArguments(1)));
    ASSERT_TRUE(first.WaitForError(kListening, kStartMs)) << first.Error();
    // Runs while the first capture still holds the monitor; it has to be refused with exit code 2,
    // distinct from the 1 used for wrong arguments.
    DeviceTests::RunResult second = DeviceTests::RunProgram(L"dbgcapture.exe", L"--duration 100");
    EXPECT_EQ(second.exitCode, 2);
    EXPECT_NE(second.error.find("another debug-output monitor is running"), std::string::npos) << second.error;
    // The first capture was started with a count of 1, so this message ends it.
    OutputDebugStringA("done");
    EXPECT_EQ(first.Wait(kEndMs), 0);
}

TEST(DbgCapture, DurationEndsAQuietCapture) {
    // No message is sent, so only the 200 ms limit can end the run, and that counts as success.
    DeviceTests::RunResult run =
        DeviceTests::RunProgram(L"dbgcapture.exe", L"--duration 200 --pid " + std::to_wstring(GetCurrentProcessId()));
    EXPECT_EQ(run.exitCode, 0) << run.error;
    EXPECT_EQ(run.output, "");
}

TEST(DbgCapture, WrongArgumentsAreRefused) {
    struct Case {
        const wchar_t* arguments;
        const char* explanation;
    };
    // The largest duration is one less than for the other numbers: 4294967295 is INFINITE in Win32
    // waits. Signs, blanks and trailing letters are refused, not skipped or cut off.
    const Case kCases[] = {
        {L"--duration", "--duration needs milliseconds"},
        {L"--count x", "--count needs a number of messages (0-4294967295), not \"x\""},
        {L"--what 1", "unknown argument \"--what\""},
        {L"--count -1", "--count needs a number of messages (0-4294967295), not \"-1\""},
        {L"--count 4294967296", "--count is out of range (0-4294967295)"},
        {L"--duration 100ms", "--duration needs milliseconds (0-4294967294), not \"100ms\""},
        {L"--duration 4294967295", "--duration is out of range (0-4294967294)"},
        {L"--pid +12", "--pid needs a process id (0-4294967295), not \"+12\""},
        {L"--pid \" 12\"", "--pid needs a process id"},
    };
    for (const Case& c : kCases) {
        // Narrows the text character by character, which suits these plain ASCII arguments.
        SCOPED_TRACE(std::string(c.arguments, c.arguments + wcslen(c.arguments)));
        DeviceTests::RunResult run = DeviceTests::RunProgram(L"dbgcapture.exe", c.arguments);
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_NE(run.error.find("wrong arguments"), std::string::npos);
        EXPECT_NE(run.error.find(c.explanation), std::string::npos) << run.error;
        EXPECT_NE(run.error.find("(dbgcapture --help)"), std::string::npos) << run.error;
        EXPECT_EQ(run.error.find("listening"), std::string::npos) << "refused before the monitor starts";
    }
}

}  // namespace
