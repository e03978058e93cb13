// dbgcapture.exe: prints what programs send to the debugger output (OutputDebugString),
// one line per message: "[pid] text". For scripts it can stop after a duration or a
// number of messages, keep to one process, and says "dbgcapture: listening" on stderr
// once it is ready.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tools/common/TextConversion.h"
#include "tools/common/ToolVersion.h"
#include "tools/dbgcapture/DebugOutputMonitor.h"

namespace {

enum ExitCode { kExitOk = 0, kExitUsage = 1, kExitMonitor = 2 };

struct Options {
    DWORD durationMs = INFINITE;
    unsigned long count = 0;  // 0: no limit
    DWORD processId = 0;      // 0: every process
};

void PrintUsage() {
    Tools::PrintVersion("dbgcapture");
    printf(
        "dbgcapture: print the debugger output (OutputDebugString) of running programs.\n"
        "  dbgcapture [--duration MS] [--count N] [--pid PID]   (or --help, --version)\n"
        "    --duration MS  stop after MS milliseconds (default: run until Ctrl+C)\n"
        "    --count N      stop after N messages\n"
        "    --pid PID      show only messages of process PID\n"
        "Each message prints as \"[pid] text\". Only one monitor can run at a time;\n"
        "a debugger attached to a program receives its output instead.\n"
        "Exit codes: 0 ok, 1 usage, 2 the monitor could not start.\n");
}

bool ParseNumber(const wchar_t* text, unsigned long& value) {
    wchar_t* end = nullptr;
    value = wcstoul(text, &end, 10);
    return *text != 0 && *end == 0;
}

bool ParseOptions(int argc, wchar_t** argv, Options& options) {
    for (int i = 1; i < argc; ++i) {
        std::wstring a = argv[i];
        unsigned long value = 0;
        if (i + 1 >= argc || !ParseNumber(argv[i + 1], value)) return false;
        if (a == L"--duration") options.durationMs = value;
        else if (a == L"--count") options.count = value;
        else if (a == L"--pid") options.processId = value;
        else return false;
        ++i;
    }
    return true;
}

std::string WithoutLineEnd(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    return text;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    Tools::UseBinaryOutput();
    if (argc == 2 && (std::wstring(argv[1]) == L"--help" || std::wstring(argv[1]) == L"-h")) {
        PrintUsage();
        return kExitOk;
    }
    if (argc == 2 && std::wstring(argv[1]) == L"--version") {
        Tools::PrintVersion("dbgcapture");
        return kExitOk;
    }
    Options options;
    if (!ParseOptions(argc, argv, options)) {
        fprintf(stderr, "dbgcapture: wrong arguments (dbgcapture --help)\n");
        return kExitUsage;
    }
    DbgCapture::DebugOutputMonitor monitor;
    std::string error;
    if (!monitor.Start(error)) {
        fprintf(stderr, "dbgcapture: %s\n", error.c_str());
        return kExitMonitor;
    }
    fprintf(stderr, "dbgcapture: listening\n");
    fflush(stderr);
    DWORD start = GetTickCount();
    unsigned long shown = 0;
    for (;;) {
        DWORD spent = GetTickCount() - start;
        if (options.durationMs != INFINITE && spent >= options.durationMs) break;
        DWORD wait = options.durationMs == INFINITE ? INFINITE : options.durationMs - spent;
        DbgCapture::DebugMessage message;
        if (!monitor.Next(wait, message)) continue;
        if (options.processId && message.processId != options.processId) continue;
        printf("[%lu] %s\n", message.processId, WithoutLineEnd(message.text).c_str());
        fflush(stdout);
        if (options.count && ++shown >= options.count) break;
    }
    return kExitOk;
}
