// faxbulk.exe: a command-line client of trelwinfax32.dll (see Usage.cpp).
#include <cstdio>
#include <string>
#include <vector>

#include "tools/common/TextConversion.h"
#include "tools/common/ToolEdge.h"
#include "tools/common/ToolVersion.h"
#include "tools/faxbulk/ConsoleStop.h"
#include "tools/faxbulk/ExitCodes.h"
#include "tools/faxbulk/FaxCommand.h"
#include "tools/faxbulk/LogSettingsCommand.h"
#include "tools/faxbulk/PortCommand.h"
#include "tools/faxbulk/ShowCaptureCommand.h"
#include "tools/faxbulk/ShowLogCommand.h"
#include "tools/faxbulk/Usage.h"

namespace {

int RunCommand(int argc, wchar_t** argv) {
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) args.push_back(Tools::WideToUtf8(argv[i]));
    if (args.empty()) {
        FaxBulk::PrintUsage();
        return FaxBulk::kExitUsage;
    }
    const std::string& command = args[0];
    if (command == "--help" || command == "-h" || command == "help") {
        FaxBulk::PrintUsage();
        return FaxBulk::kExitOk;
    }
    if (command == "--version") {
        Tools::PrintVersion("faxbulk");
        return FaxBulk::kExitOk;
    }
    if (command[0] == '-') {
        fprintf(stderr, "faxbulk: unknown option \"%s\"%s\n", command.c_str(), FaxBulk::kSeeHelp);
        return FaxBulk::kExitUsage;
    }
    // COMMAND ... --help (or -h) anywhere: that command's part of the help, nothing run.
    for (size_t i = 1; i < args.size(); ++i) {
        if (args[i] != "--help" && args[i] != "-h") continue;
        if (command == "fax") return FaxBulk::RunFaxCommand({"--help"});
        FaxBulk::PrintCommandUsage(command);
        return FaxBulk::kExitOk;
    }
    if (command == "log") return FaxBulk::RunLogCommand(std::vector<std::string>(args.begin() + 1, args.end()));
    if (command == "show-log") return FaxBulk::RunShowLog(std::vector<std::wstring>(argv + 2, argv + argc));
    if (command == "show-capture") return FaxBulk::RunShowCapture(std::vector<std::wstring>(argv + 2, argv + argc));
    // The commands that hold a port end it cleanly on Ctrl-C; the others keep the system's handling.
    FaxBulk::ConsoleStop consoleStop;
    if (command == "fax") return FaxBulk::RunFaxCommand(std::vector<std::string>(args.begin() + 1, args.end()));
    return FaxBulk::RunPortCommand(args);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    Tools::UseBinaryOutput();
    return Tools::RunAtEdge("faxbulk", FaxBulk::kExitInternal, [&] { return RunCommand(argc, argv); });
}
