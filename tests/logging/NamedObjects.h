// Names of a block's named objects as this process should see them, made
// independently of the library ("<exe base name>[<pid>]<word>Lock|MappedFile"),
// and a thread that holds such a mutex for as long as a test wants.
#pragma once
#include <windows.h>

#include <string>
#include <thread>

#include "utils/Handles.h"

namespace LoggingTests {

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

// Whether another thread can take the mutex right now (and gives it back at once).
inline bool OtherThreadCanTake(const std::wstring& mutexName) {
    bool taken = false;
    std::thread([&] {
        OrvikUtils::UniqueHandle mutex(::OpenMutexW(SYNCHRONIZE | MUTEX_MODIFY_STATE, FALSE, mutexName.c_str()));
        taken = static_cast<bool>(OrvikUtils::WaitForMutex(mutex.get(), 0));
    }).join();
    return taken;
}

// Holds a named mutex on its own thread until destroyed, so waits elsewhere time out.
class CMutexHolder {
public:
    explicit CMutexHolder(const std::wstring& name) {
        OrvikUtils::UniqueHandle held(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
        HANDLE heldEvent = held.get();
        m_thread = std::thread([this, name, heldEvent] {
            OrvikUtils::UniqueHandle mutex(::CreateMutexW(nullptr, FALSE, name.c_str()));
            const OrvikUtils::MutexHold hold = OrvikUtils::WaitForMutex(mutex.get(), INFINITE);
            ::SetEvent(heldEvent);
            ::WaitForSingleObject(m_release.get(), INFINITE);
        });
        ::WaitForSingleObject(heldEvent, INFINITE);
    }
    ~CMutexHolder() {
        ::SetEvent(m_release.get());
        m_thread.join();
    }
    CMutexHolder(const CMutexHolder&) = delete;
    CMutexHolder& operator=(const CMutexHolder&) = delete;

private:
    OrvikUtils::UniqueHandle m_release{::CreateEventW(nullptr, TRUE, FALSE, nullptr)};
    std::thread m_thread;
};

}  // namespace LoggingTests
