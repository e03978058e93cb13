// The modem's answers: final result codes of the AT commands, and the states the client
// adds when no answer came or the line went.
#pragma once
#include <string>

namespace Fax {

enum class ModemResult {
    Ok,
    Connect,
    Error,
    NoCarrier,
    Busy,
    NoAnswer,
    NoDialtone,
    FcError,   // +FCERROR: the carrier that came is not the one asked for
    Ring,      // an unsolicited RING line
    TimedOut,  // no final answer within the time allowed
    LineLost,  // the channel failed
    Overflow,  // more data came than the receiver takes
};

// The result a whole response line stands for; false for information lines.
bool ParseResultLine(const std::string& line, ModemResult& result);
const char* ResultName(ModemResult result);

}  // namespace Fax
