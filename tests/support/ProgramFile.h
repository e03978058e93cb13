// The running test program's own file: its full path, its file name, and the files that
// the build puts beside it (every binary lands in <build>/bin or a folder below it).
#pragma once
#include <windows.h>

#include <string>

namespace TrelwinTest {

inline std::wstring ProgramPath() {
    wchar_t path[MAX_PATH] = {};
    const DWORD length = ::GetModuleFileNameW(nullptr, path, MAX_PATH);
    return std::wstring(path, length < MAX_PATH ? length : 0);
}

// "x_tests.exe": also the name of the program's key below the logging root.
inline std::wstring ProgramFileName() {
    const std::wstring path = ProgramPath();
    return path.substr(path.find_last_of(L'\\') + 1);
}

// The file name without its extension, as the library names its blocks' objects.
inline std::wstring ProgramBaseName() {
    const std::wstring name = ProgramFileName();
    return name.substr(0, name.find_last_of(L'.'));
}

// The program's folder, without a trailing backslash.
inline std::wstring ProgramFolder() {
    const std::wstring path = ProgramPath();
    return path.substr(0, path.find_last_of(L'\\'));
}

// The reference folder, for programs in bin that want the loop device: the copy of the
// product there has the reference device library beside it.
inline std::wstring ReferenceFolder() { return ProgramFolder() + L"\\reference"; }

// A path relative to the program's folder ("trelwinfax32.dll", "double\\trelwin32.dll").
inline std::wstring BesideProgram(const std::wstring& relative) { return ProgramFolder() + L"\\" + relative; }

}  // namespace TrelwinTest
