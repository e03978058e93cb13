// A fax session's result as one JSON object, for scripts (--json FILE|-): one line per session,
// beside the human summary.
#pragma once
#include <string>

#include "fax/session/SessionTypes.h"

namespace FaxBulk {

struct SessionJsonFields {
    const char* command = "send";  // "send" or "receive"
    int exitCode = 0;
    unsigned call = 0;   // with --calls: the call's number in this run (0: none)
    std::string file;    // receive: the file the pages went to (empty: none kept)
    unsigned dials = 0;  // send: how often the number was dialled
};

// {"command":"send","outcome":"confirmed","exitCode":0,"reason":"","pagesConfirmed":3,...}
std::string SessionJson(const Fax::SessionReport& report, const SessionJsonFields& fields);

// Writes the object and a line end to target ("-": standard output); the first object of a run
// makes the file anew, later ones follow it. False with the reason when it cannot be written.
class SessionJsonOutput {
public:
    explicit SessionJsonOutput(std::string target) : m_target(std::move(target)) {}
    bool Wanted() const { return !m_target.empty(); }
    bool ToStandardOutput() const { return m_target == "-"; }
    bool Write(const std::string& object, std::string& error);

private:
    std::string m_target;
    bool m_started = false;
};

}  // namespace FaxBulk
