#include "logging/LogFunction.h"

#include <exception>

#include "logging/EntryPoints.h"
#include "logging/LineComposer.h"
#include "logging/LogModule.h"
#include "logging/Settings.h"
#include "utils/StringUtils.h"
#include "utils/Win32Exception.h"

namespace OrvikLogging {

namespace {

inline constexpr wchar_t kPendingExceptionText[] = L"   *** UNHANDLED EXCEPTION PENDING ***";
inline constexpr wchar_t kDurationFormat[] = L" (Dur: %I64d us) ";
inline constexpr wchar_t kHandledExceptionText[] = L"(handled exception) ";
inline constexpr wchar_t kUnhandledExceptionText[] = L"(*unhandled exception*) ";
inline constexpr wchar_t kParameterSeparator[] = L", ";
// The widest text is 7 characters, a 64-bit number of up to 20 with its sign, and 5 more: 32 and
// the terminating zero.
constexpr size_t kDurationChars = 50;

}  // namespace

CLogSourceFile::CLogSourceFile(const wchar_t* path) {
    // Out of memory keeps whatever name it had by then.
    RunSwallowingFailures(LoggingStep::ScopeBookkeeping, nullptr, [&] {
        if (!path) return;
        m_name = path;
        // Only a backslash separates, and the first character is never taken for one.
        size_t cut = m_name.find_last_of(L'\\');
        // For "C:\src\Parser" the cut is 6, so seven characters go and "Parser" is left; a path
        // ending in a backslash leaves an empty name.
        if (cut != std::wstring::npos && cut > 0) m_name.erase(0, cut + 1);
        OrvikUtils::MakeLowerCase(m_name);
    });
}

CLogSourceFile::~CLogSourceFile() = default;

CLogFunction::CLogFunction(const wchar_t* functionName, uint32_t lineNumber) {
    Initialize(g_pLogModule, LibrarySourceFile(), functionName, lineNumber, 0, false);
}

void CLogFunction::Initialize(CLogModule* module, CLogSourceFile* sourceFile, const wchar_t* functionName,
                              uint32_t lineNumber, uint32_t resultCode, bool unhandledException,
                              const wchar_t* parameterFormat, ...) {
    va_list parameters;
    va_start(parameters, parameterFormat);
    InitializeV(module, sourceFile, functionName, lineNumber, resultCode, unhandledException, parameterFormat,
                parameters);
    va_end(parameters);
}

void CLogFunction::InitializeV(CLogModule* module, CLogSourceFile* sourceFile, const wchar_t* functionName,
                               uint32_t lineNumber, uint32_t resultCode, bool unhandledException,
                               const wchar_t* parameterFormat, va_list parameters) {
    RunSwallowingFailures(LoggingStep::ScopeBookkeeping, this, [&] {
        m_module = module;
        m_sourceFile = sourceFile;
        m_functionName = functionName;
        m_resultCode = resultCode;
        // Stored here because the parameter path below bypasses Trace, which otherwise sets it.
        m_lineNumber = lineNumber;
        m_exceptionState = unhandledException ? kUnhandledException : kNoException;
        // Read before the entry line is made, so the duration on the exit line includes the time
        // spent writing that entry.
        m_startCounter = ReadPerformanceCounter();
        if (!parameterFormat || !*parameterFormat) {
            Trace(LOGF_ENTRY, lineNumber, GetDisplayName(), true);
            return;
        }
        // LogFormattedString is called directly here, without the restore that Trace has of its
        // own.
        CLastErrorRestore keepLastError;
        m_pendingText = GetDisplayName();
        m_pendingText += kParameterSeparator;
        if (m_module) LogFormattedString(*this, *m_module, parameterFormat, parameters);
        // A refused or failed parameter line must not reappear at the head of the exit line.
        m_pendingText.clear();
    });
}

CLogFunction::~CLogFunction() {
    RunSwallowingFailures(LoggingStep::ScopeBookkeeping, this, [&] {
        if (OrvikUtils::LiveWin32ExceptionCount() > 0) {
            // Held back with emit off, so that the name and the pending-exception text come out as
            // one line.
            Trace(LOGF_EXIT, 0, GetDisplayName(), false);
            Trace(LOGF_EXIT, 0, kPendingExceptionText, true);
        } else {
            Trace(LOGF_EXIT, 0, GetDisplayName(), true);
        }
    });
}

void CLogFunction::Trace(uint32_t flags, uint32_t lineNumber, const wchar_t* text, bool emit) {
    // Traced code may read its last-error value after a scope has logged, so logging must leave it
    // unchanged.
    CLastErrorRestore keepLastError;
    m_lineNumber = lineNumber;
    if (m_module) LogSimpleString(*this, *m_module, flags, text, emit);
}

void CLogFunction::SplitNamesOnce() {
    if (m_namesSplit) return;
    // Into the scope's own working copy: a scope whose lines nobody wants allocates nothing.
    m_split = SplitIntoCopy(m_functionName ? m_functionName : L"", m_names);
    m_namesSplit = true;
}

const wchar_t* CLogFunction::GetDisplayName() {
    SplitNamesOnce();
    // Points into the scope's own buffer, so the result must not be kept beyond the scope.
    const wchar_t* display = m_names + m_split.displayStart;
    if (*display) return display;
    return m_functionName ? m_functionName : L"";
}

const std::wstring& CLogFunction::ClassName() {
    SplitNamesOnce();
    // Made as a text of its own on first use, for a line that is written.
    if (m_className.size() != m_split.classLength)
        m_className.assign(m_names + m_split.classStart, m_split.classLength);
    return m_className;
}

// The text belongs to the tag, which must therefore outlive its use; null when the scope has no
// tag.
const wchar_t* CLogFunction::SourceFileName() const { return m_sourceFile ? m_sourceFile->Name().c_str() : nullptr; }

void CLogFunction::GetExitText(uint32_t options, std::wstring& text) const {
    if (options & LOGO_DURATION) {
        wchar_t duration[kDurationChars];
        if (OrvikUtils::FormatWide(duration, kDurationChars, kDurationFormat, ElapsedMicroseconds(m_startCounter)) > 0)
            text += duration;
    }
    if (m_exceptionState == kHandledException) text += kHandledExceptionText;
    if (m_exceptionState == kUnhandledException) text += kUnhandledExceptionText;
}

}  // namespace OrvikLogging
