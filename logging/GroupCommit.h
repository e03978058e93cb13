// The module's group commit (BasicGroupCommit.h) on Win32's critical sections and condition
// variable, with the writer's state of the library (WriterState.h).
#pragma once
#include <windows.h>

#include "logging/BasicGroupCommit.h"
#include "logging/WriterState.h"
#include "utils/Handles.h"

namespace OrvikLogging {

struct CWin32CommitSync {
    using Lock = OrvikUtils::CriticalSection;
    using Scope = OrvikUtils::CriticalSectionScope;
    using Condition = OrvikUtils::ConditionVariable;
    using ThreadId = DWORD;  // 0 is no thread's id
    static void Prepare(Lock& lock) { lock.Initialize(); }
    static ThreadId CurrentThread() { return ::GetCurrentThreadId(); }
};

using CGroupCommit = BasicGroupCommit<CWin32CommitSync, CWriterState>;
using CWriterTurn = CGroupCommit::Turn;

}  // namespace OrvikLogging
