#include "tools/faxbulk/PortCommand.h"

#include <cstdio>

#include "tools/common/NumberArgument.h"
#include "tools/common/TextConversion.h"
#include "tools/faxbulk/ByteText.h"
#include "tools/faxbulk/ChannelSession.h"
#include "tools/faxbulk/ConsoleStop.h"
#include "tools/faxbulk/ExitCodes.h"
#include "tools/faxbulk/Usage.h"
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

// The longest read the tick count can time (its whole range, less the "infinite" value).
constexpr uint64_t kLongestReadMs = 0xFFFFFFFEu;

bool ParseMilliseconds(const std::string& text, unsigned long& milliseconds) {
    uint64_t value = 0;
    if (!Tools::ParseNumberArgument(text, kLongestReadMs, Tools::NumberBase::kDecimal, value)) return false;
    milliseconds = static_cast<unsigned long>(value);
    return true;
}

bool IsAction(const std::string& action) { return TakesArgument(action) || action == "available" || action == "flush"; }

// The command line is checked whole before the port is opened.
bool CheckActions(const std::vector<std::string>& args, std::string& error) {
    for (size_t i = 1; i < args.size(); ++i) {
        if (!IsAction(args[i])) {
            error = "unknown action \"" + args[i] + "\"" + kSeeHelp;
            return false;
        }
        if (TakesArgument(args[i]) && ++i >= args.size()) {
            error = args[i - 1] + " needs an argument";
            return false;
        }
        std::string bytes;
        if (args[i - 1] == "send" && !ParseEscapedText(args[i], bytes, error)) return false;
        unsigned long milliseconds = 0;
        if (args[i - 1] == "read" && !ParseMilliseconds(args[i], milliseconds)) {
            error = Tools::NumberArgumentError("read", "read needs milliseconds", args[i], kLongestReadMs,
                                               Tools::NumberBase::kDecimal);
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
    unsigned long milliseconds = 0;
    if (action == "read" && ParseMilliseconds(argument, milliseconds)) return session.Read(milliseconds);
    if (action == "available") return session.Available();
    return session.Flush();
}

}  // namespace

int RunPortCommand(const std::vector<std::string>& args) {
    std::string error;
    if (!CheckActions(args, error)) return Fail(kExitUsage, error);
    Tools::ProductLibrary library;
    if (!LoadProduct(library, error)) return Fail(kExitLibrary, error);
    ChannelSession session(library, ConsoleStopSignal());
    int code = session.Open(args[0]);
    for (size_t i = 1; code == kExitOk && i < args.size(); ++i) {
        std::string argument = TakesArgument(args[i]) ? args[i + 1] : std::string();
        code = RunAction(session, args[i], argument);
        if (TakesArgument(args[i])) ++i;
    }
    // An interrupted command still closes its port in order, and says so.
    if (code == kExitOk || code == kExitInterrupted) {
        const int closed = session.Close();
        if (code == kExitOk) code = closed;
    }
    return code;
}

}  // namespace FaxBulk
