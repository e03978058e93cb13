// The test side of the device double: bin\double\trelwin32.dll loaded by path, so that
// trelwinfax32.dll's import of trelwin32.dll binds to it when the product loads next.
#pragma once
#include <windows.h>

#include "tests/support/ProgramFile.h"

namespace DeviceDouble {

// Loaded once and kept for the life of the process (null when it is missing): the
// library under test binds to it at each of its loads.
inline HMODULE LoadDeviceDouble() {
    static HMODULE module = ::LoadLibraryW(TrelwinTest::BesideProgram(L"double\\trelwin32.dll").c_str());
    return module;
}

}  // namespace DeviceDouble
