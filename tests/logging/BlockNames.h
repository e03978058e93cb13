// Names of a block's named objects as this process should see them, made
// independently of the library: "<exe base name>[<pid>]<word>Lock|MappedFile".
#pragma once
#include <windows.h>

#include <string>

namespace LoggingTests {

inline std::wstring ExecutableBaseName() {
    wchar_t path[MAX_PATH] = {};
    ::GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring name(path);
    name = name.substr(name.find_last_of(L'\\') + 1);
    return name.substr(0, name.find_last_of(L'.'));
}

inline std::wstring BlockObjectName(const std::wstring& moduleBase, const wchar_t* word, const wchar_t* suffix) {
    return moduleBase + L"[" + std::to_wstring(::GetCurrentProcessId()) + L"]" + word + suffix;
}

inline bool MutexExists(const std::wstring& name) {
    HANDLE mutex = ::OpenMutexW(SYNCHRONIZE, FALSE, name.c_str());
    if (!mutex) return false;
    ::CloseHandle(mutex);
    return true;
}

inline bool MappingExists(const std::wstring& name) {
    HANDLE mapping = ::OpenFileMappingW(FILE_MAP_READ, FALSE, name.c_str());
    if (!mapping) return false;
    ::CloseHandle(mapping);
    return true;
}

// True when all four objects of both blocks of that module base name exist (or,
// with `exist` false, when none of them does).
inline bool AllBlockObjects(const std::wstring& moduleBase, bool exist) {
    for (const wchar_t* word : {L"RegValues", L"ExtMonitor"}) {
        if (MutexExists(BlockObjectName(moduleBase, word, L"Lock")) != exist) return false;
        if (MappingExists(BlockObjectName(moduleBase, word, L"MappedFile")) != exist) return false;
    }
    return true;
}

}  // namespace LoggingTests
