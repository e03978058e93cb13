/*
 * Runs a program with its two output streams redirected into pipes, each drained by its own thread
 * into a string. The strings share one mutex, and a condition variable announces new text, so a
 * caller can wait for a message while the child runs. Start comes first and once per object; Wait
 * joins the readers, after which the collected text is complete.
 */
#include "tests/devices/ChildProcess.h"

#include <chrono>

#include "tests/support/ProgramFile.h"
#include "tests/support/ProgramStart.h"

namespace DeviceTests {

namespace {

const DWORD kRunTimeoutMs = 120000;

struct Pipe {
    OrvikUtils::UniqueHandle read, write;
    // Both ends are created inheritable, then the read end is taken back so that only the write
    // end can reach the child.
    bool Create() {
        SECURITY_ATTRIBUTES inherit{sizeof(inherit), nullptr, TRUE};
        HANDLE r = nullptr, w = nullptr;
        if (!CreatePipe(&r, &w, &inherit, 0)) return false;
        read.reset(r);
        write.reset(w);
        return SetHandleInformation(r, HANDLE_FLAG_INHERIT, 0) != 0;
    }
};

}  // namespace

ChildProcess::~ChildProcess() {
    // A child still running is ended first: its open write ends would keep the readers blocked and
    // the joins below would never return.
    if (m_process && WaitForSingleObject(m_process.get(), 0) == WAIT_TIMEOUT) {
        TerminateProcess(m_process.get(), 1);
    }
    if (m_outputReader.joinable()) m_outputReader.join();
    if (m_errorReader.joinable()) m_errorReader.join();
}

// Takes over the pipe handle and closes it on return. The loop ends when ReadFile fails because
// the last write end is closed.
void ChildProcess::Collect(HANDLE pipe, std::string& into) {
    OrvikUtils::UniqueHandle owned(pipe);
    char buffer[4096];
    DWORD got = 0;
    while (ReadFile(pipe, buffer, sizeof(buffer), &got, nullptr) && got > 0) {
        std::lock_guard<std::mutex> hold(m_lock);
        into.append(buffer, got);
        m_changed.notify_all();
    }
}

bool ChildProcess::Start(const std::wstring& program, const std::wstring& arguments) {
    Pipe output, error;
    if (!output.Create() || !error.Create()) return false;
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = output.write.get();
    startup.hStdError = error.write.get();
    m_process = TrelwinTest::StartProgram(TrelwinTest::BesideProgram(program), arguments, 0, &startup, &m_processId);
    if (!m_process) return false;
    // The parent's copies must be closed, or the pipes would stay open after the child ends and
    // the readers would never finish.
    output.write.reset();
    error.write.reset();
    HANDLE outputRead = output.read.release(), errorRead = error.read.release();
    m_outputReader = std::thread([this, outputRead] { Collect(outputRead, m_output); });
    m_errorReader = std::thread([this, errorRead] { Collect(errorRead, m_error); });
    return true;
}

bool ChildProcess::WaitForError(const std::string& text, DWORD timeoutMs) {
    std::unique_lock<std::mutex> hold(m_lock);
    // Text on either stream wakes this wait, so the condition searches the error text again each
    // time.
    return m_changed.wait_for(hold, std::chrono::milliseconds(timeoutMs),
                              [&] { return m_error.find(text) != std::string::npos; });
}

long ChildProcess::Wait(DWORD timeoutMs) {
    if (!m_process || WaitForSingleObject(m_process.get(), timeoutMs) != WAIT_OBJECT_0) return -1;
    // Text may still sit in the pipes when the process ends; joining makes sure it has been
    // collected.
    if (m_outputReader.joinable()) m_outputReader.join();
    if (m_errorReader.joinable()) m_errorReader.join();
    DWORD code = 0;
    GetExitCodeProcess(m_process.get(), &code);
    return static_cast<long>(code);
}

std::string ChildProcess::Output() {
    std::lock_guard<std::mutex> hold(m_lock);
    return m_output;
}

std::string ChildProcess::Error() {
    std::lock_guard<std::mutex> hold(m_lock);
    return m_error;
}

RunResult RunProgram(const std::wstring& program, const std::wstring& arguments) {
    RunResult result;
    ChildProcess child;
    // After a failed start the exit code stays -1, the same value as for a time-out.
    if (!child.Start(program, arguments)) return result;
    result.exitCode = child.Wait(kRunTimeoutMs);
    result.output = child.Output();
    result.error = child.Error();
    return result;
}

}  // namespace DeviceTests
