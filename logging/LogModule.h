// The one log object of a module: identity, lock, default settings, shared blocks.
#pragma once
#include <cstdint>
#include <string>

#include "logging/CalendarTexts.h"
#include "logging/ExtMonitor.h"
#include "logging/GroupCommit.h"
#include "logging/VerdictMemo.h"
#include "logging/RegValues.h"
#include "logging/Settings.h"
#include "logging/SharedMemBlock.h"
#include "utils/Handles.h"

namespace OrvikLogging {

constexpr uint32_t kDefaultPollIntervalMs = 30000;
constexpr size_t kScratchChars = 260;

using RegValuesBlock = CSharedMemBlock<CRegValues, kRegValuesWord, kRegValuesBlockSize>;
using ExtMonitorBlock = CSharedMemBlock<CExtMonitorSettings, kExtMonitorWord, kExtMonitorBlockSize>;

class CLogModule {
public:
    // The name is an 8-bit (ANSI) text, widened at construction; null or "" means
    // "use the module's own file name without extension".
    // Construction and teardown run in the loader's paths, when no other thread logs.
    explicit CLogModule(const char* moduleName) ORVIK_NO_THREAD_SAFETY_ANALYSIS;
    virtual ~CLogModule() ORVIK_NO_THREAD_SAFETY_ANALYSIS;     // slot 0
    virtual void ResetDefaultSettings() ORVIK_REQUIRES(lock);  // slot 1
    CLogModule(const CLogModule&) = delete;
    CLogModule& operator=(const CLogModule&) = delete;

    // Before any other thread can log through the module.
    void Initialize(const wchar_t* name) ORVIK_NO_THREAD_SAFETY_ANALYSIS;

    // Every use below after initialisation happens with `lock` held; the thread-safety
    // analysis proves it for the working fields marked ORVIK_GUARDED_BY (the others are set
    // once by Initialize). The writer's state has its own guard, the writer's turn, and is
    // reached only through it (`commit`).
    std::wstring moduleName;
    std::wstring executableFileName;
    std::wstring buildStamp;
    uint32_t pollIntervalMs ORVIK_GUARDED_BY(lock) = 0;
    std::wstring processPrefix;
    CSettingsRecord* defaultSettings ORVIK_GUARDED_BY(lock) = nullptr;  // owned
    int64_t lastLineCounter ORVIK_GUARDED_BY(lock) = 0;
    RegValuesBlock settingsBlock;
    OrvikUtils::CriticalSection lock;
    wchar_t scratch[kScratchChars] ORVIK_GUARDED_BY(lock) = {};
    // The date and time columns of the last line's second (logging/CalendarTexts.h).
    CCalendarTexts calendarTexts ORVIK_GUARDED_BY(lock);
    ExtMonitorBlock monitorBlock;
    // Lines waiting for the module's writer, its turn and its state (logging/GroupCommit.h).
    CGroupCommit commit;
    bool ready = false;
    // Set by the first registry poll of this module. Until then its default record
    // has never been filled, and that alone forces a poll (the block's poll stamp may
    // be fresh from another module sharing the block).
    bool settingsRead ORVIK_GUARDED_BY(lock) = false;
    // The enable tests' answers that still hold (logging/VerdictMemo.h).
    CVerdictMemo verdicts ORVIK_GUARDED_BY(lock);

private:
    // At teardown: the debugger output tells how many queued lines go unwritten.
    void ReportUnwrittenLines(const CUnwrittenLines& unwrittenLines) ORVIK_NO_THREAD_SAFETY_ANALYSIS;
};

// The module's one log object, from load on (a constant of the module's static data,
// valid before the object is constructed). Defined once per module that carries the
// library: by the DLL beside its static module object, by test programs themselves.
extern CLogModule* const g_pLogModule;

}  // namespace OrvikLogging
