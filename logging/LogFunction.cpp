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
constexpr size_t kDurationChars = 50;

}  // namespace

CLogSourceFile::CLogSourceFile(const wchar_t* path) {
    // Out of memory keeps whatever name it had by then.
    RunSwallowingFailures(LoggingStep::ScopeBookkeeping, nullptr, [&] {
        if (!path) return;
        m_name = path;
        // Only a backslash separates, and the first character is never taken for one.
        size_t cut = m_name.find_last_of(L'\\');
        if (cut != std::wstring::npos && cut > 0) m_name.erase(0, cut + 1);
        OrvikUtils::MakeLowerCase(m_name);
    });
}

CLogSourceFile::~CLogSourceFile() = default;

namespace {

// The kept characters of the name into `copy`, and where the parts lie in it.
CNameSplit SplitIntoCopy(const wchar_t* functionName, wchar_t (&copy)[kSplitCopyChars]) {
    CNameSplit split;
    size_t length = 0;
    copy[0] = L'\0';
    if (!functionName) return split;
    // Only the first boundary and the last two are ever used.
    size_t boundaries = 0;
    size_t first = 0;
    size_t previous = 0;
    size_t last = 0;
    auto record = [&](size_t position) {
        if (boundaries == 0) first = position;
        previous = last;
        last = position;
        ++boundaries;
    };
    if (functionName[0] != L':') record(0);
    int depth = 0;
    for (const wchar_t* c = functionName; *c && length < kSplitCopyChars - 1; ++c) {
        if (*c == L'<') ++depth;
        if (depth <= 0) {
            if (*c == L':' && c[1] == L':') record(length + 2);
            copy[length++] = *c;
        }
        if (*c == L'>') --depth;
    }
    copy[length] = L'\0';
    auto clamp = [length](size_t position) { return position < length ? position : length; };
    split.displayStart = length;  // none
    if (boundaries >= 2) {
        split.classStart = clamp(previous);
        // A run of three colons puts the last two boundaries one apart: no class part.
        const size_t classEnd = last - previous >= 2 ? clamp(last - 2) : split.classStart;
        split.classLength = classEnd > split.classStart ? classEnd - split.classStart : 0;
        split.displayStart = split.classStart;
    } else if (boundaries == 1) {
        split.displayStart = clamp(first);
    }
    return split;
}

}  // namespace

void SplitFunctionName(const wchar_t* functionName, std::wstring& className, std::wstring& displayName) {
    wchar_t copy[kSplitCopyChars];
    const CNameSplit split = SplitIntoCopy(functionName, copy);
    className.assign(copy + split.classStart, split.classLength);
    displayName.assign(copy + split.displayStart);
}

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
        m_lineNumber = lineNumber;
        m_exceptionState = unhandledException ? kUnhandledException : kNoException;
        m_startCounter = ReadPerformanceCounter();
        if (!parameterFormat || !*parameterFormat) {
            Trace(LOGF_ENTRY, lineNumber, GetDisplayName(), true);
            return;
        }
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
            Trace(LOGF_EXIT, 0, GetDisplayName(), false);
            Trace(LOGF_EXIT, 0, kPendingExceptionText, true);
        } else {
            Trace(LOGF_EXIT, 0, GetDisplayName(), true);
        }
    });
}

void CLogFunction::Trace(uint32_t flags, uint32_t lineNumber, const wchar_t* text, bool emit) {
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
    const wchar_t* display = m_names + m_split.displayStart;
    if (*display) return display;
    return m_functionName ? m_functionName : L"";
}

const std::wstring& CLogFunction::ClassName() {
    SplitNamesOnce();
    // Made as a text of its own on first use, for a line that is written.
    if (m_className.size() != m_split.classLength) m_className.assign(m_names + m_split.classStart, m_split.classLength);
    return m_className;
}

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
