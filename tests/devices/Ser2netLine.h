// The network serial line that ser2net-line.sh keeps for the tests (ser2net in front of a
// pty whose other end echoes), seen from the Windows side of Wine.
#pragma once
#include <string>

namespace DeviceTests {

// "rfc2217:127.0.0.1:PORT" of the running server, with settings (":BAUD[:FLOW]") appended.
std::string Ser2netPortName(const std::string& settings = "");

// Runs an action of the fixture (stop-server, start-server, speed) and returns what it
// printed, without the line end; "failed" at the end when it failed, empty when no
// answer came within a generous wait.
std::string RunSer2netLineAction(const std::string& action);

}  // namespace DeviceTests
