#include "logging/EntryPoints.h"

#include <cwchar>
#include <exception>
#include <memory>
#include <new>
#include <string>
#include <utility>

#include "logging/ExtMonitor.h"
#include "logging/LineComposer.h"
#include "logging/LogFunction.h"
#include "logging/LogModule.h"
#include "logging/LogWriter.h"
#include "logging/RegistryConfig.h"
#include "logging/Settings.h"
#include "utils/FaultTranslator.h"
#include "utils/StringUtils.h"
#include "utils/Win32Exception.h"

namespace OrvikLogging {

namespace {

// Every formatted line is the entry line of a scope that shows its parameters.
constexpr uint32_t kFormattedLineFlags = LOGF_ENTRY | LOGF_IP;

inline constexpr wchar_t kSimpleStringExit[] = L"Exception Exit: InternalLogSimpleString (";
inline constexpr wchar_t kFormattedStringExit[] = L"Exception Exit: InternalLogFormattedString (";
inline constexpr wchar_t kExceptionExitEnd[] = L")\r\n";

// The inner layer's steps, which build a line; null for the others.
const wchar_t* ExceptionExitIntro(LoggingStep step) {
    switch (step) {
        case LoggingStep::SimpleString: return kSimpleStringExit;
        case LoggingStep::FormattedString: return kFormattedStringExit;
        default: return nullptr;
    }
}

void ReportExceptionExit(const wchar_t* intro, const OrvikUtils::CWin32Exception& fault) {
    ::OutputDebugStringW(intro);
    ::OutputDebugStringW(fault.GetDescription());
    ::OutputDebugStringW(kExceptionExitEnd);
}

// One step of a logging call: the fault translator, then the module's lock, then the work.
// The work runs with the lock held (each says so to the thread-safety analysis, which does
// not follow a hold into a lambda).
template <typename Work>
void RunGuarded(LoggingStep step, CLogFunction& scope, CLogModule& module, Work&& work) {
    OrvikUtils::CSeTranslatorScope translator;
    const OrvikUtils::CriticalSectionScope hold(module.lock);
    RunSwallowingFailures(step, &scope, work);
}

// After the module's lock is given back: the call's lines into their files, under the
// fault translator like every other step.
void CommitGuarded(CLogFunction& scope, CLogModule& module, const CLineTicket& ticket) {
    if (ticket.last == 0) return;
    OrvikUtils::CSeTranslatorScope translator;
    RunSwallowingFailures(LoggingStep::Commit, &scope, [&] { CommitLines(module, ticket); });
}

// The caller's texts are measured and formatted by the C runtime, code without unwind
// data of ours: a bad pointer among them must come back as a translated fault.
size_t MeasureCallerText(const wchar_t* text) {
    size_t length = 0;
    OrvikUtils::CallForeign([&] { length = std::wcslen(text); });
    return length;
}

CExtMonitorSettings* ConnectedMonitor(CLogModule& module) {
    CExtMonitorSettings* monitor = module.monitorBlock.View();
    return monitor && monitor->IsConnected() ? monitor : nullptr;
}

void NotifyEntry(CLogFunction& scope, CLogModule& module) {
    if (CExtMonitorSettings* monitor = ConnectedMonitor(module)) {
        monitor->Notify(EXTMON_CLASS, scope.ClassName().c_str());
        monitor->Notify(EXTMON_ENTRY, scope.GetDisplayName());
    }
}

void EmitErrorLineAndNotifyExit(CSettingsRecord& settings, CLogFunction& scope, CLogModule& module, CLineTicket* ticket)
    ORVIK_REQUIRES(module.lock) {
    if (scope.ResultCode() != 0) {
        std::wstring errorText;
        FormatErrorText(module, scope.ResultCode(), errorText);
        if (!errorText.empty())
            EmitLine(module, settings, LOGF_ERROR_TEXT & settings.categoryMask, 0, errorText, ticket);
    }
    if (CExtMonitorSettings* monitor = ConnectedMonitor(module)) monitor->Notify(EXTMON_EXIT, scope.GetDisplayName());
}

// The line itself, with the translator installed and the lock held.
void BuildAndEmit(CSettingsRecord& settings, CLogFunction& scope, CLogModule& module, uint32_t flags,
                  const wchar_t* text, bool emit, CLineTicket* ticket) ORVIK_REQUIRES(module.lock) {
    if (text) scope.PendingText().append(text, MeasureCallerText(text));
    PrepareLogFile(module, settings);
    if (!emit) return;
    const bool entry = (flags & LOGF_ENTRY) != 0;
    const bool exit = (flags & LOGF_EXIT) != 0;
    const bool indent = (settings.options & LOGO_INDENT) != 0;
    CIndentation indentation = CurrentIndentation(module);
    if (exit) {
        scope.GetExitText(settings.options, scope.PendingText());
        if (indent) indentation.Shorten();
    }
    EmitLine(module, settings, flags & settings.categoryMask, scope.LineNumber(), scope.PendingText(), ticket);
    scope.PendingText().clear();
    if (entry) {
        NotifyEntry(scope, module);
        if (indent) indentation.Deepen();
    }
    if (exit) EmitErrorLineAndNotifyExit(settings, scope, module, ticket);
}

bool IsBelowDetailLevel(const CSettingsRecord& settings, uint32_t flags) {
    return (flags & LOGF_INFO) && settings.detailLevel < (flags & LOGF_LEVEL_MASK);
}

}  // namespace

void OnSwallowedFailure(LoggingStep step, CLogFunction* scope, const OrvikUtils::CWin32Exception* fault) {
    const wchar_t* intro = ExceptionExitIntro(step);
    if (!intro) return;  // no line begun: nothing to report or drop
    if (fault) ReportExceptionExit(intro, *fault);
    // A line that failed half-made is lost whole; its text must not lead the next line.
    if (scope) scope->PendingText().clear();
}

void LogSimpleString(CLogFunction& scope, CLogModule& module, uint32_t flags, const wchar_t* text, bool emit) {
    if (!module.ready) return;
    CLineTicket ticket;
    // The enable test may poll the registry and create the monitor: a fault there is
    // translated too, and swallowed without a line to drop.
    RunGuarded(LoggingStep::EnableTest, scope, module, [&] {
        module.lock.AssertHeld();
        CSettingsRecord* settings = nullptr;
        if (IsLineWanted(module, scope.SourceFileName(), flags, settings)) {
            InternalLogSimpleString(*settings, scope, module, flags, text, emit, &ticket);
        }
    });
    CommitGuarded(scope, module, ticket);
}

void LogFormattedString(CLogFunction& scope, CLogModule& module, const wchar_t* format, va_list args) {
    if (!module.ready) return;
    CLineTicket ticket;
    RunGuarded(LoggingStep::EnableTest, scope, module, [&] {
        module.lock.AssertHeld();
        CSettingsRecord* settings = nullptr;
        if (IsLineWanted(module, scope.SourceFileName(), kFormattedLineFlags, settings)) {
            InternalLogFormattedString(*settings, scope, module, format, args, &ticket);
        }
    });
    CommitGuarded(scope, module, ticket);
}

void InternalLogSimpleString(CSettingsRecord& settings, CLogFunction& scope, CLogModule& module, uint32_t flags,
                             const wchar_t* text, bool emit, CLineTicket* ticket) {
    if (IsBelowDetailLevel(settings, flags)) return;
    RunGuarded(LoggingStep::SimpleString, scope, module, [&] {
        module.lock.AssertHeld();
        BuildAndEmit(settings, scope, module, flags, text, emit, ticket);
    });
}

void InternalLogFormattedString(CSettingsRecord& settings, CLogFunction& scope, CLogModule& module,
                                const wchar_t* format, va_list args, CLineTicket* ticket) {
    RunGuarded(LoggingStep::FormattedString, scope, module, [&] {
        module.lock.AssertHeld();
        int length = -1;
        if (format) {
            va_list measured;
            va_copy(measured, args);
            OrvikUtils::CallForeign([&] { length = OrvikUtils::MeasureFormatWide(format, measured); });
            va_end(measured);
        }
        if (length < 0) {
            // A format the runtime rejects is shown as it stands rather than lost.
            InternalLogSimpleString(settings, scope, module, kFormattedLineFlags, format, true, ticket);
            return;
        }
        std::unique_ptr<wchar_t[]> formatted(new wchar_t[static_cast<size_t>(length) + 1]);
        OrvikUtils::CallForeign(
            [&] { OrvikUtils::FormatWideV(formatted.get(), static_cast<size_t>(length) + 1, format, args); });
        InternalLogSimpleString(settings, scope, module, kFormattedLineFlags, formatted.get(), true, ticket);
    });
}

}  // namespace OrvikLogging
