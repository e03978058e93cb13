// dbgcapture.exe receiving this test's OutputDebugString through the DBWIN buffer.
#include <gtest/gtest.h>

#include <string>

#include "tests/devices/ChildProcess.h"

namespace {

using DeviceTests::ChildProcess;

const DWORD kStartMs = 20000;
const DWORD kEndMs = 30000;
const char kListening[] = "dbgcapture: listening";

std::wstring OwnMessagesArguments(int count) {
    return L"--pid " + std::to_wstring(GetCurrentProcessId()) + L" --count " + std::to_wstring(count) +
           L" --duration 60000";
}

TEST(DbgCapture, PrintsEachMessageOfTheWatchedProcess) {
    ChildProcess capture;
    ASSERT_TRUE(capture.Start(L"dbgcapture.exe", OwnMessagesArguments(2)));
    ASSERT_TRUE(capture.WaitForError(kListening, kStartMs)) << capture.Error();
    OutputDebugStringA("first line\r\n");
    OutputDebugStringW(L"second");
    EXPECT_EQ(capture.Wait(kEndMs), 0);
    std::string pid = "[" + std::to_string(GetCurrentProcessId()) + "] ";
    EXPECT_EQ(capture.Output(), pid + "first line\n" + pid + "second\n");
}

TEST(DbgCapture, OnlyOneMonitorAtATime) {
    ChildProcess first;
    ASSERT_TRUE(first.Start(L"dbgcapture.exe", OwnMessagesArguments(1)));
    ASSERT_TRUE(first.WaitForError(kListening, kStartMs)) << first.Error();
    DeviceTests::RunResult second = DeviceTests::RunProgram(L"dbgcapture.exe", L"--duration 100");
    EXPECT_EQ(second.exitCode, 2);
    EXPECT_NE(second.error.find("another debug-output monitor is running"), std::string::npos) << second.error;
    OutputDebugStringA("done");
    EXPECT_EQ(first.Wait(kEndMs), 0);
}

TEST(DbgCapture, DurationEndsAQuietCapture) {
    DeviceTests::RunResult run =
        DeviceTests::RunProgram(L"dbgcapture.exe", L"--duration 200 --pid " + std::to_wstring(GetCurrentProcessId()));
    EXPECT_EQ(run.exitCode, 0) << run.error;
    EXPECT_EQ(run.output, "");
}

TEST(DbgCapture, WrongArgumentsAreRefused) {
    for (const wchar_t* arguments : {L"--duration", L"--count x", L"--what 1"}) {
        DeviceTests::RunResult run = DeviceTests::RunProgram(L"dbgcapture.exe", arguments);
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_NE(run.error.find("wrong arguments"), std::string::npos);
    }
}

}  // namespace
