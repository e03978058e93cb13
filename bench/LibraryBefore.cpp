#include "bench/LibraryBefore.h"

#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "bench/Fail.h"
#include "bench/ThreadTeam.h"
#include "bench/Workers.h"
#include "utils/Handles.h"

namespace Bench {

namespace {

constexpr wchar_t kFolderVariable[] = L"TRELWIN_LIBRARY_BEFORE";
constexpr uint64_t kLinesPerCall = 2;  // entry and exit
constexpr uint64_t kWarmUpPairs = 20;
constexpr DWORD kChildMs = 120000;

std::wstring OwnPath() {
    wchar_t path[MAX_PATH] = {};
    const DWORD length = ::GetModuleFileNameW(nullptr, path, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) Fail("GetModuleFileNameW");
    return std::wstring(path, length);
}

// Runs the command line and returns what it printed.
std::string OutputOf(std::wstring commandLine) {
    SECURITY_ATTRIBUTES inherited{sizeof(inherited), nullptr, TRUE};
    HANDLE readEnd = nullptr;
    HANDLE writeEnd = nullptr;
    if (!::CreatePipe(&readEnd, &writeEnd, &inherited, 0)) Fail("CreatePipe");
    OrvikUtils::UniqueHandle reader(readEnd), writer(writeEnd);
    ::SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = writeEnd;
    startup.hStdError = ::GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION process{};
    if (!::CreateProcessW(nullptr, &commandLine[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process))
        Fail("CreateProcessW");
    OrvikUtils::UniqueHandle child(process.hProcess), thread(process.hThread);
    writer.reset();
    std::string output;
    char buffer[256];
    DWORD got = 0;
    while (::ReadFile(readEnd, buffer, sizeof(buffer), &got, nullptr) && got > 0) output.append(buffer, got);
    DWORD code = 1;
    if (::WaitForSingleObject(child.get(), kChildMs) != WAIT_OBJECT_0 || !::GetExitCodeProcess(child.get(), &code) ||
        code != 0)
        Fail("the lone-writer batch in a child process failed");
    return output;
}

}  // namespace

std::wstring LibraryBeforeFolder() {
    wchar_t folder[MAX_PATH] = {};
    const DWORD length = ::GetEnvironmentVariableW(kFolderVariable, folder, MAX_PATH);
    return length > 0 && length < MAX_PATH ? std::wstring(folder, length) : std::wstring();
}

BatchResult LoneBatchInChild(const std::wstring& folder, uint64_t pairs) {
    const std::string output =
        OutputOf(L"\"" + OwnPath() + L"\" --lone-batch \"" + folder + L"\" " + std::to_wstring(pairs));
    unsigned long long lines = 0;
    double micros = 0;
    if (std::sscanf(output.c_str(), "%llu %lf", &lines, &micros) != 2) Fail("the lone-writer batch printed no figure");
    return BatchResult{lines, micros};
}

int RunLoneBatch(const std::wstring& folder, uint64_t pairs) {
    Tools::ProductLibrary library(folder);
    if (!library.Loaded()) Fail("cannot load the library to compare");
    RunTeam(1, ProductPairs(library, kWarmUpPairs, kLinesPerCall));
    const BatchResult batch = RunTeam(1, ProductPairs(library, pairs, kLinesPerCall));
    std::printf("%llu %.1f\n", static_cast<unsigned long long>(batch.operations), batch.micros);
    return 0;
}

}  // namespace Bench
