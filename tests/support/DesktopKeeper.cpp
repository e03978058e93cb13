// desktop_keeper.exe: holds Wine's desktop open for a whole test run.
//
// The first program in the prefix that needs the desktop (any CoInitialize does, for
// its apartment window) makes Wine start "explorer.exe /desktop", and that process
// inherits the program's standard error. The desktop, and with it the explorer, lives
// on for as long as any other program uses it, so the test runner kept waiting on that
// program's output for the rest of the parallel run. Started detached beside the
// wineserver, this program starts the explorer with no pipe of the runner's and keeps
// the desktop in use until the wineserver goes.
#include <windows.h>

int wmain() {
    ::GetDesktopWindow();
    ::Sleep(INFINITE);
    return 0;
}
