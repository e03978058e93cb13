// dbgcapture.exe: prints what programs send to the debugger output (OutputDebugString),
// one line per message: "[pid] text". For scripts it can stop after a duration or a
// number of messages, keep to one process, and says "dbgcapture: listening" on stderr
// once it is ready.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "tools/common/NumberArgument.h"
#include "tools/common/TextConversion.h"
#include "tools/common/ToolEdge.h"
#include "tools/common/ToolVersion.h"
#include "tools/dbgcapture/DebugOutputMonitor.h"

namespace {

enum ExitCode { kExitOk = 0, kExitUsage = 1, kExitMonitor = 2, kExitInternal = 3 };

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
        "Exit codes: 0 ok, 1 usage, 2 the monitor could not start, 3 out of memory or an\n"
        "internal failure.\n");
}

// One numeric option: its name, what its number counts, and its largest value.
struct NumberOption {
    const char* name;
    const char* unit;
    uint64_t max;
};

// A duration up to the tick count's range, less the "infinite" value that means no limit.
constexpr NumberOption kDuration{"--duration", "milliseconds", INFINITE - 1};
constexpr NumberOption kCount{"--count", "a number of messages", UINT32_MAX};
constexpr NumberOption kProcessId{"--pid", "a process id", UINT32_MAX};

bool ParseOptions(const std::vector<std::string>& args, Options& options, std::string& error) {
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& name = args[i];
        const NumberOption* option = name == kDuration.name    ? &kDuration
                                     : name == kCount.name     ? &kCount
                                     : name == kProcessId.name ? &kProcessId
                                                               : nullptr;
        if (!option) {
            error = "unknown argument \"" + name + "\"";
            return false;
        }
        if (++i >= args.size()) {
            error = name + " needs " + option->unit;
            return false;
        }
        uint64_t value = 0;
        if (!Tools::ParseNumberArgument(args[i], option->max, Tools::NumberBase::kDecimal, value)) {
            error = Tools::NumberArgumentError(name, name + " needs " + option->unit, args[i], option->max,
                                               Tools::NumberBase::kDecimal);
            return false;
        }
        if (option == &kDuration) options.durationMs = static_cast<DWORD>(value);
        if (option == &kCount) options.count = static_cast<unsigned long>(value);
        if (option == &kProcessId) options.processId = static_cast<DWORD>(value);
    }
    return true;
}

std::string WithoutLineEnd(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    return text;
}

int RunCapture(int argc, wchar_t** argv) {
    if (argc == 2 && (std::wstring(argv[1]) == L"--help" || std::wstring(argv[1]) == L"-h")) {
        PrintUsage();
        return kExitOk;
    }
    if (argc == 2 && std::wstring(argv[1]) == L"--version") {
        Tools::PrintVersion("dbgcapture");
        return kExitOk;
    }
    Options options;
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) args.push_back(Tools::WideToUtf8(argv[i]));
    std::string usageError;
    if (!ParseOptions(args, options, usageError)) {
        fprintf(stderr, "dbgcapture: wrong arguments: %s (dbgcapture --help)\n", usageError.c_str());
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

}  // namespace

int wmain(int argc, wchar_t** argv) {
    Tools::UseBinaryOutput();
    return Tools::RunAtEdge("dbgcapture", kExitInternal, [&] { return RunCapture(argc, argv); });
}
