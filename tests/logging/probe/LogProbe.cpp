// A small DLL that carries the logging library with its own static log module, so
// tests can load, copy and unload a module the way a host loads the real DLL.
#include <windows.h>

#include <exception>

#include "logging/LogFunction.h"
#include "logging/LogModule.h"
#include "logging/RegistryConfig.h"

namespace {
// In the order the product has them: the source-file tag first, then the module.
OrvikLogging::CLogSourceFile g_probeTag(L"LogProbe");
OrvikLogging::CLogModule g_probeModule("LogProbe");
}  // namespace

OrvikLogging::CLogModule* const OrvikLogging::g_pLogModule = &g_probeModule;
OrvikLogging::CLogSourceFile* OrvikLogging::LibrarySourceFile() { return &g_probeTag; }

#define PROBE_EXPORT extern "C" __declspec(dllexport)

// 1 yes, 0 no, -1 when the module is not ready or the poll threw.
PROBE_EXPORT int ProbeIsLineEnabled(const wchar_t* source, unsigned flags) {
    if (!g_probeModule.ready) return -1;
    try {
        const auto hold = g_probeModule.lock.Enter();
        return OrvikLogging::IsLineEnabled(g_probeModule, source, flags, nullptr) ? 1 : 0;
    } catch (const std::exception&) {
        return -1;
    }
}

PROBE_EXPORT int ProbeIsReady() { return g_probeModule.ready ? 1 : 0; }

PROBE_EXPORT int ProbeIsMonitorConnected() {
    OrvikLogging::CExtMonitorSettings* monitor = g_probeModule.monitorBlock.View();
    return monitor && monitor->IsConnected() ? 1 : 0;
}

PROBE_EXPORT long ProbeNotify(int kind, const wchar_t* text) {
    OrvikLogging::CExtMonitorSettings* monitor = g_probeModule.monitorBlock.View();
    if (!monitor) return E_NOTIMPL;
    const auto hold = g_probeModule.lock.Enter();
    return monitor->Notify(kind, text);
}

PROBE_EXPORT int ProbeSettingsAttachCount() {
    OrvikLogging::CRegValues* block = g_probeModule.settingsBlock.View();
    return block ? block->attachCount : -1;
}

// A traced function: an entry and an exit line, as the module's settings want them.
PROBE_EXPORT void ProbeTracedCall() { OrvikLogging::CLogFunction scope(L"Probe::TracedCall", __LINE__); }

// A traced function whose entry line carries the given line number.
PROBE_EXPORT void ProbeTracedLine(unsigned lineNumber) {
    OrvikLogging::CLogFunction scope(L"Probe::TracedLine", lineNumber);
}
