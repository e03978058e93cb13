// file_holder.exe <path> <milliseconds> <event name>
// Opens the file with no sharing, signals the named event once it holds the file,
// keeps it for the given time and exits: another writer in another process.
#include <windows.h>

#include <cwchar>

int wmain(int argc, wchar_t** argv) {
    if (argc != 4) return 2;
    HANDLE file = ::CreateFileW(argv[1], GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return 1;
    HANDLE held = ::OpenEventW(EVENT_MODIFY_STATE, FALSE, argv[3]);
    if (held) {
        ::SetEvent(held);
        ::CloseHandle(held);
    }
    ::Sleep(static_cast<DWORD>(std::wcstoul(argv[2], nullptr, 10)));
    ::CloseHandle(file);
    return 0;
}
