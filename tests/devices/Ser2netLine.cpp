#include "tests/devices/Ser2netLine.h"

#include <windows.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace DeviceTests {

namespace {

const int kAnswerPolls = 600;  // of kPollMs each: ser2net starts well within this
const DWORD kPollMs = 50;
const wchar_t kBash[] = L"Z:\\bin\\bash";

// The build folder as a Unix path (the tests get it from ctest).
std::string BuildFolder() {
    const char* build = std::getenv("TRELWIN_BUILD_DIR");
    return build ? build : "";
}

// A Unix path as Wine's drive Z: sees it.
std::string OnDriveZ(const std::string& unixPath) { return "Z:" + unixPath; }

std::string ReadText(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    std::string s = text.str();
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
    return s;
}

std::wstring Widen(const std::string& text) { return std::wstring(text.begin(), text.end()); }

}  // namespace

std::string Ser2netPortName(const std::string& settings) {
    return "rfc2217:127.0.0.1:" + ReadText(OnDriveZ(BuildFolder() + "/ser2net-line/port")) + settings;
}

// Wine starts a Linux program but cannot wait for it; the action writes its answer to a
// file once it is done, and the file's appearance is the end.
std::string RunSer2netLineAction(const std::string& action) {
    static int counter = 0;
    std::string answer = BuildFolder() + "/ser2net-line/answer-" + std::to_string(GetCurrentProcessId()) + "-" +
                         std::to_string(++counter);
    std::wstring command = L"bash \"" + Widen(SER2NET_LINE_SCRIPT) + L"\" " + Widen(action) + L" \"" +
                           Widen(BuildFolder()) + L"\" \"" + Widen(answer) + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(kBash, &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process)) {
        return "";
    }
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    std::wstring answerOnZ = Widen(OnDriveZ(answer));
    for (int i = 0; i < kAnswerPolls && GetFileAttributesW(answerOnZ.c_str()) == INVALID_FILE_ATTRIBUTES; ++i) {
        Sleep(kPollMs);
    }
    std::string text = ReadText(OnDriveZ(answer));
    DeleteFileW(answerOnZ.c_str());
    return text;
}

}  // namespace DeviceTests
