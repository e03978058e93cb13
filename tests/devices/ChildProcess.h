// A program beside the test (in the same folder) run as a child process, its output
// and error output collected by reader threads.
#pragma once
#include <windows.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include "utils/Handles.h"

namespace DeviceTests {

class ChildProcess {
public:
    ChildProcess() = default;
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    ~ChildProcess();

    // program: a file name beside the test; arguments: the rest of the command line.
    bool Start(const std::wstring& program, const std::wstring& arguments);
    // Waits until the error output contains text; false after timeoutMs.
    bool WaitForError(const std::string& text, DWORD timeoutMs);
    // Waits for the end; the exit code, or -1 when it did not end within timeoutMs.
    long Wait(DWORD timeoutMs);
    DWORD ProcessId() const { return m_processId; }

    std::string Output();
    std::string Error();

private:
    void Collect(HANDLE pipe, std::string& into);

    OrvikUtils::UniqueHandle m_process;
    DWORD m_processId = 0;
    std::thread m_outputReader, m_errorReader;
    std::mutex m_lock;
    std::condition_variable m_changed;
    std::string m_output, m_error;
};

// Runs a program to its end; its exit code, output and error output.
struct RunResult {
    long exitCode = -1;
    std::string output, error;
};
RunResult RunProgram(const std::wstring& program, const std::wstring& arguments);

}  // namespace DeviceTests
