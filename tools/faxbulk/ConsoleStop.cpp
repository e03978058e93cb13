#include "tools/faxbulk/ConsoleStop.h"

#include <windows.h>

#include "utils/Handles.h"

namespace FaxBulk {

namespace {

// The system ends a process this long after a close, log-off or shut-down event reached it;
// the handler gives the session nearly as long to hang up.
constexpr DWORD kCloseGraceMs = 4500;

Fax::StopSignal g_stop;
OrvikUtils::UniqueHandle g_handled;  // set once the command has wound up after a stop

const char* EventName(DWORD event) {
    switch (event) {
        case CTRL_C_EVENT: return "Ctrl-C";
        case CTRL_BREAK_EVENT: return "Ctrl-Break";
        case CTRL_CLOSE_EVENT: return "the console was closed";
        case CTRL_LOGOFF_EVENT: return "the user logged off";
        case CTRL_SHUTDOWN_EVENT: return "the system is shutting down";
    }
    return "a console event";
}

BOOL WINAPI OnConsoleEvent(DWORD event) {
    const bool keyboard = event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT;
    if (keyboard && g_stop.Raised()) return FALSE;  // asked twice: the system's own handling ends the process
    g_stop.Raise(EventName(event));
    // The process ends when this returns after a close: first let the session hang up.
    if (!keyboard && g_handled) WaitForSingleObject(g_handled.get(), kCloseGraceMs);
    return TRUE;
}

}  // namespace

ConsoleStop::ConsoleStop() {
    g_handled.reset(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
}

ConsoleStop::~ConsoleStop() {
    SetConsoleCtrlHandler(OnConsoleEvent, FALSE);
    ConsoleStopHandled();
}

const Fax::StopSignal& ConsoleStopSignal() { return g_stop; }

void ConsoleStopHandled() {
    if (g_handled) SetEvent(g_handled.get());
}

}  // namespace FaxBulk
