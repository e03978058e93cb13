#include "logging/LogModule.h"

#include <shlwapi.h>

#include <cstring>
#include <exception>
#include <memory>
#include <new>

#include "logging/LogWriter.h"
#include "logging/ModuleBaseName.h"
#include "utils/StringUtils.h"

namespace OrvikLogging {

namespace {

// The module name is kept as an 8-bit text in the ANSI code page.
std::wstring WidenAnsi(const char* text) {
    if (!text) return std::wstring();
    size_t length = std::strlen(text);
    std::unique_ptr<wchar_t[]> wide(new (std::nothrow) wchar_t[length + 1]);
    if (!wide) return std::wstring();
    int written = ::MultiByteToWideChar(CP_ACP, 0, text, -1, wide.get(), static_cast<int>(length + 1));
    if (written <= 0) return std::wstring();
    return std::wstring(wide.get());
}

constexpr char kBuildStamp[] = __DATE__ " " __TIME__;

// Queued lines go with the module unwritten; the debugger output says how many.
constexpr wchar_t kUnwrittenLinesFormat[] = L"Log module %s unloaded: %u queued lines were not written\r\n";

}  // namespace

CLogModule::CLogModule(const char* moduleName) {
    try {
        std::memset(scratch, 0, sizeof(scratch));
        std::wstring name = WidenAnsi(moduleName);
        Initialize(name.c_str());
    } catch (const std::exception&) {
        // Stays not ready: every logging call returns at once.
    }
}

void CLogModule::Initialize(const wchar_t* name) {
    try {
        lock.Initialize();
        lastLineCounter = 0;
        buildStamp = WidenAnsi(kBuildStamp);
        if (name && *name) moduleName = name;
        else GetOwnModuleBaseName(moduleName);
        pollIntervalMs = kDefaultPollIntervalMs;
        OrvikUtils::FormatWide(scratch, kScratchChars, L"[%ld] ", static_cast<long>(::GetCurrentProcessId()));
        processPrefix = scratch;
        DWORD length = ::GetModuleFileNameW(nullptr, scratch, kScratchChars);
        if (length >= kScratchChars) scratch[kScratchChars - 1] = L'\0';
        executableFileName = ::PathFindFileNameW(scratch);
        settingsBlock.Attach();
        monitorBlock.Attach();
        if (!defaultSettings) defaultSettings = new CSettingsRecord();
        ready = true;
    } catch (const std::exception&) {
        // The steps after the failing one do not run, so the module stays not ready.
    }
}

void CLogModule::ResetDefaultSettings() {
    if (!defaultSettings) return;
    defaultSettings->keyTimeLow = 0;
    defaultSettings->keyTimeHigh = 0;
    defaultSettings->detailLevel = 0;
    defaultSettings->categoryMask = 0;
    defaultSettings->options = 0;
    defaultSettings->logFile = nullptr;
}

void CLogModule::ReportUnwrittenLines(const CUnwrittenLines& unwrittenLines) {
    const uint32_t unwritten = unwrittenLines.WaitingLines();
    if (unwritten == 0) return;
    OrvikUtils::FormatWide(scratch, kScratchChars, kUnwrittenLinesFormat, moduleName.c_str(), unwritten);
    ::OutputDebugStringW(scratch);
}

CLogModule::~CLogModule() {
    if (lock.IsInitialized()) {
        const auto hold = lock.Enter();
        delete defaultSettings;
        defaultSettings = nullptr;
        if (CExtMonitorSettings* monitor = monitorBlock.View()) monitor->UninitializeCom();
        {
            // Lines still on their way go in while their records live (they go with the block).
            const CWriterTurn writer = commit.HoldWriter();
            WriteWaitingLines(commit, writer, moduleName);
        }
        settingsBlock.Detach();
        monitorBlock.Detach();
        // A store into an object that is being destroyed may be dropped by the
        // optimiser; logging calls made after teardown must still see the flag clear.
        *const_cast<volatile bool*>(&ready) = false;
    }
    lock.Delete();
    {
        const CWriterTurn writer = commit.HoldWriter();
        ReportUnwrittenLines(writer.State().unwrittenLines);
        writer.State().unwrittenLines.Clear();
        writer.State().sharedFiles.Clear();
    }
    monitorBlock.CloseMutex();
    settingsBlock.CloseMutex();
    moduleName.clear();
    executableFileName.clear();
    buildStamp.clear();
    processPrefix.clear();
}

}  // namespace OrvikLogging
