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
    explicit CLogModule(const char* moduleName);
    virtual ~CLogModule();                       // slot 0
    virtual void ResetDefaultSettings();         // slot 1
    CLogModule(const CLogModule&) = delete;
    CLogModule& operator=(const CLogModule&) = delete;

    void Initialize(const wchar_t* name);

    // Every use below after initialisation happens with `lock` held. The writer's state has
    // its own guard, the writer's turn, and is reached only through it (`commit`).
    std::wstring moduleName;
    std::wstring executableFileName;
    std::wstring buildStamp;
    uint32_t pollIntervalMs = 0;
    std::wstring processPrefix;
    CSettingsRecord* defaultSettings = nullptr;  // owned
    int64_t lastLineCounter = 0;
    RegValuesBlock settingsBlock;
    OrvikUtils::CriticalSection lock;
    wchar_t scratch[kScratchChars] = {};
    // The date and time columns of the last line's second (logging/CalendarTexts.h).
    CCalendarTexts calendarTexts;
    ExtMonitorBlock monitorBlock;
    // Lines waiting for the module's writer, its turn and its state (logging/GroupCommit.h).
    CGroupCommit commit;
    bool ready = false;
    // Set by the first registry poll of this module. Until then its default record
    // has never been filled, and that alone forces a poll (the block's poll stamp may
    // be fresh from another module sharing the block).
    bool settingsRead = false;
    // The enable tests' answers that still hold (logging/VerdictMemo.h).
    CVerdictMemo verdicts;

private:
    // At teardown: the debugger output tells how many queued lines go unwritten.
    void ReportUnwrittenLines(const CUnwrittenLines& unwrittenLines);
};

// The module's one log object, from load on (a constant of the module's static data,
// valid before the object is constructed). Defined once per module that carries the
// library: by the DLL beside its static module object, by test programs themselves.
extern CLogModule* const g_pLogModule;

}  // namespace OrvikLogging
