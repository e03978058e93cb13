// The ways a trace scope writes its lines. The outer layer checks readiness, takes the
// module's lock and runs the enable test; the inner layer builds the line, keeps the
// indentation, emits it and informs the external monitor. None of them reports a
// failure or lets an exception out; hardware faults inside become a message on the
// debugger output.
//
// Each step runs under the fault translator and the module's lock, taken in that order, and
// every failure it swallows goes to OnSwallowedFailure. The inner layer installs both again
// itself (the lock is recursive), so it stays callable alone by code that holds a settings
// record from its own enable test: InternalLogFormattedString calls InternalLogSimpleString
// that way, and so may any caller of the library's interface.
#pragma once
#include <cstdarg>
#include <cstdint>
#include <exception>

#include "utils/Win32Exception.h"

namespace OrvikLogging {

class CLogFunction;
class CLogModule;
struct CLineTicket;
struct CSettingsRecord;

// Where a logging step stands when a failure ends it.
enum class LoggingStep {
    ScopeBookkeeping,  // the trace scope's own work (its tag's name, its entry and exit)
    EnableTest,        // the outer layer: no line is begun yet
    SimpleString,      // the inner layer, building and writing a line
    FormattedString,   // the inner layer, formatting the parameters of an entry line
    Commit,            // the outer layer, its lines made, waiting for them to be written
};

// Every failure logging swallows ends here, the library's one error handler: a translated
// hardware fault of the inner layer is reported on the debugger output ("Exception Exit:
// <step> (<description>)"), and the inner layer's line in progress is dropped whole, so its
// text does not lead the next line. `fault` is null for any other standard exception.
void OnSwallowedFailure(LoggingStep step, CLogFunction* scope, const OrvikUtils::CWin32Exception* fault);

// Runs `work`, handing whatever of the standard exception family it throws to OnSwallowedFailure.
template <typename Work>
void RunSwallowingFailures(LoggingStep step, CLogFunction* scope, Work&& work) {
    try {
        work();
    } catch (const OrvikUtils::CWin32Exception& fault) {
        OnSwallowedFailure(step, scope, &fault);
    } catch (const std::exception&) {
        OnSwallowedFailure(step, scope, nullptr);
    }
}

void LogSimpleString(CLogFunction& scope, CLogModule& module, uint32_t flags, const wchar_t* text, bool emit);
void LogFormattedString(CLogFunction& scope, CLogModule& module, const wchar_t* format, va_list args);

// With `ticket` (the outer layer's, for the life of its call) the lines may wait for the
// module's writer, and the outer layer commits them once it has left the module's lock;
// without one they are written before these return.
void InternalLogSimpleString(CSettingsRecord& settings, CLogFunction& scope, CLogModule& module, uint32_t flags,
                             const wchar_t* text, bool emit, CLineTicket* ticket = nullptr);
void InternalLogFormattedString(CSettingsRecord& settings, CLogFunction& scope, CLogModule& module,
                                const wchar_t* format, va_list args, CLineTicket* ticket = nullptr);

}  // namespace OrvikLogging
