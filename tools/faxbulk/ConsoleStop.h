// Ctrl-C, Ctrl-Break and the console closing (or the user logging off, the system shutting
// down) raise one stop signal for the whole program instead of ending the process: a session
// then ends its call cleanly and says why. A second Ctrl-C or Ctrl-Break ends the process as
// the system would.
#pragma once
#include "fax/modem/StopSignal.h"

namespace FaxBulk {

// Installs the console's control handler while it lives.
class ConsoleStop {
public:
    ConsoleStop();
    ~ConsoleStop();
    ConsoleStop(const ConsoleStop&) = delete;
    ConsoleStop& operator=(const ConsoleStop&) = delete;
};

// The program's stop signal (raised by the handler ConsoleStop installs).
const Fax::StopSignal& ConsoleStopSignal();

// Said by a command that ends after a stop, once its work is wound up: a handler waiting for
// the process to close (the console closing) may return then.
void ConsoleStopHandled();

}  // namespace FaxBulk
