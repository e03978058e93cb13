#include "tools/faxbulk/PortCommand.h"

#include <cstdio>
#include <cstdlib>

#include "tools/common/TextConversion.h"
#include "tools/faxbulk/ByteText.h"
#include "tools/faxbulk/ChannelSession.h"
#include "tools/faxbulk/ExitCodes.h"
#include "tools/faxbulk/LoadProduct.h"

namespace FaxBulk {

namespace {

int Fail(int code, const std::string& message) {
    fprintf(stderr, "faxbulk: %s\n", message.c_str());
    return code;
}

bool TakesArgument(const std::string& action) {
    return action == "send" || action == "send-file" || action == "echo-file" || action == "read";
}

bool IsMilliseconds(const std::string& text) {
    char* end = nullptr;
    strtoul(text.c_str(), &end, 10);
    return !text.empty() && *end == 0;
}

bool IsAction(const std::string& action) {
    return TakesArgument(action) || action == "available" || action == "flush";
}

// The command line is checked whole before the port is opened.
bool CheckActions(const std::vector<std::string>& args, std::string& error) {
    for (size_t i = 1; i < args.size(); ++i) {
        if (!IsAction(args[i])) {
            error = "unknown action \"" + args[i] + "\" (faxbulk --help)";
            return false;
        }
        if (TakesArgument(args[i]) && ++i >= args.size()) {
            error = args[i - 1] + " needs an argument";
            return false;
        }
        std::string bytes;
        if (args[i - 1] == "send" && !ParseEscapedText(args[i], bytes, error)) return false;
        if (args[i - 1] == "read" && !IsMilliseconds(args[i])) {
            error = "read needs milliseconds, not \"" + args[i] + "\"";
            return false;
        }
    }
    return true;
}

int RunAction(ChannelSession& session, const std::string& action, const std::string& argument) {
    if (action == "send") {
        std::string bytes, error;
        ParseEscapedText(argument, bytes, error);
        return session.Send(bytes);
    }
    if (action == "send-file") return session.SendFile(Tools::Utf8ToWide(argument));
    if (action == "echo-file") return session.EchoFile(Tools::Utf8ToWide(argument));
    if (action == "read") return session.Read(strtoul(argument.c_str(), nullptr, 10));
    if (action == "available") return session.Available();
    return session.Flush();
}

}  // namespace

int RunPortCommand(const std::vector<std::string>& args) {
    std::string error;
    if (!CheckActions(args, error)) return Fail(kExitUsage, error);
    Tools::ProductLibrary library;
    if (!LoadProduct(library, error)) return Fail(kExitLibrary, error);
    ChannelSession session(library);
    int code = session.Open(args[0]);
    for (size_t i = 1; code == kExitOk && i < args.size(); ++i) {
        std::string argument = TakesArgument(args[i]) ? args[i + 1] : std::string();
        code = RunAction(session, args[i], argument);
        if (TakesArgument(args[i])) ++i;
    }
    if (code == kExitOk) code = session.Close();
    return code;
}

}  // namespace FaxBulk
