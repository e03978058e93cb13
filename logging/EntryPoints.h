// The ways a trace scope writes its lines. The outer layer checks readiness, takes the
// module's lock and runs the enable test; the inner layer builds the line, keeps the
// indentation, emits it and informs the external monitor. None of them reports a
// failure or lets an exception out; hardware faults inside become a message on the
// debugger output.
#pragma once
#include <cstdarg>
#include <cstdint>

namespace OrvikLogging {

class CLogFunction;
class CLogModule;
struct CSettingsRecord;

void LogSimpleString(CLogFunction& scope, CLogModule& module, uint32_t flags, const wchar_t* text, bool emit);
void LogFormattedString(CLogFunction& scope, CLogModule& module, const wchar_t* format, va_list args);

void InternalLogSimpleString(CSettingsRecord& settings, CLogFunction& scope, CLogModule& module, uint32_t flags,
                             const wchar_t* text, bool emit);
void InternalLogFormattedString(CSettingsRecord& settings, CLogFunction& scope, CLogModule& module,
                                const wchar_t* format, va_list args);

}  // namespace OrvikLogging
