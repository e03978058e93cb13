// Starting another program from a test, and waiting for its exit code.
#pragma once
#include <windows.h>

#include <string>

#include "utils/Handles.h"

namespace TrelwinTest {

// Runs `"program" arguments`; the process handle, empty when it did not start. With
// startup given, the handles it names are inherited (a child's standard output pipes).
inline OrvikUtils::UniqueHandle StartProgram(const std::wstring& program, const std::wstring& arguments,
                                             DWORD creationFlags = 0, STARTUPINFOW* startup = nullptr,
                                             DWORD* processId = nullptr) {
    std::wstring commandLine = L"\"" + program + L"\" " + arguments;
    STARTUPINFOW plain{};
    plain.cb = sizeof(plain);
    PROCESS_INFORMATION process{};
    if (!::CreateProcessW(program.c_str(), &commandLine[0], nullptr, nullptr, startup != nullptr, creationFlags,
                          nullptr, nullptr, startup != nullptr ? startup : &plain, &process))
        return OrvikUtils::UniqueHandle();
    OrvikUtils::UniqueHandle thread(process.hThread);
    if (processId != nullptr) *processId = process.dwProcessId;
    return OrvikUtils::UniqueHandle(process.hProcess);
}

// The exit code of a process that ends within timeoutMs; -1 when it does not.
inline long ExitCodeWithin(HANDLE process, DWORD timeoutMs) {
    if (::WaitForSingleObject(process, timeoutMs) != WAIT_OBJECT_0) return -1;
    DWORD code = 0;
    if (!::GetExitCodeProcess(process, &code)) return -1;
    return static_cast<long>(code);
}

}  // namespace TrelwinTest
