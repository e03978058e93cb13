// file_holder.exe from beside the test program: another program that holds a file with
// no sharing for a while.
#pragma once
#include <windows.h>

#include <cwchar>
#include <string>

#include "ProgramFile.h"
#include "ProgramStart.h"
#include "utils/Handles.h"

namespace TrelwinTest {

class CFileHolderProcess {
public:
    // Returns once the holder has the file (holding()) or has ended without it.
    CFileHolderProcess(const std::wstring& path, DWORD holdMs) {
        wchar_t eventName[64];
        _snwprintf(eventName, 64, L"trelwin_file_holder_%lu", ::GetCurrentProcessId());
        OrvikUtils::UniqueHandle held(::CreateEventW(nullptr, TRUE, FALSE, eventName));
        m_process = StartProgram(BesideProgram(L"file_holder.exe"),
                                 L"\"" + path + L"\" " + std::to_wstring(holdMs) + L" " + eventName);
        if (m_process) {
            HANDLE waits[] = {held.get(), m_process.get()};
            m_holding = ::WaitForMultipleObjects(2, waits, FALSE, kStartWaitMs) == WAIT_OBJECT_0;
        }
    }
    bool holding() const { return m_holding; }
    bool WaitForExit() { return ::WaitForSingleObject(m_process.get(), kStartWaitMs) == WAIT_OBJECT_0; }
    // Ends the hold at once, whatever time it was given.
    bool Stop() { return ::TerminateProcess(m_process.get(), 0) && WaitForExit(); }

private:
    static constexpr DWORD kStartWaitMs = 10000;
    OrvikUtils::UniqueHandle m_process;
    bool m_holding = false;
};

}  // namespace TrelwinTest
