// The public header that traced code includes: the function trace scope, the
// source-file tag it carries, and the keeper of the thread's last-error value.
//
//     static OrvikLogging::CLogSourceFile tag(L"C:\\src\\Parser");   // one per source file
//     void Parse() {
//         OrvikLogging::CLogFunction scope(L"Parser::Parse", 42);    // first statement
//         ...
//     }
#pragma once
#include <windows.h>

#include <cstdarg>
#include <cstdint>
#include <string>

#include "logging/FunctionNameSplit.h"

namespace OrvikLogging {

class CLogModule;

// The name of a source file without directories, lower-cased: the key by which the
// registry may give a file settings of its own.
class CLogSourceFile {
public:
    explicit CLogSourceFile(const wchar_t* path);
    virtual ~CLogSourceFile();
    CLogSourceFile(const CLogSourceFile&) = delete;
    CLogSourceFile& operator=(const CLogSourceFile&) = delete;

    const std::wstring& Name() const { return m_name; }

private:
    std::wstring m_name;
};

// Saves the thread's last-error value and puts it back at scope end.
class CLastErrorRestore {
public:
    CLastErrorRestore() : m_saved(::GetLastError()) {}
    virtual ~CLastErrorRestore() { ::SetLastError(m_saved); }
    CLastErrorRestore(const CLastErrorRestore&) = delete;
    CLastErrorRestore& operator=(const CLastErrorRestore&) = delete;

private:
    DWORD m_saved;
};

// Supplied by the library that links the logging code, beside its log module
// (g_pLogModule): the tag that the standard constructor of a scope uses.
CLogSourceFile* LibrarySourceFile();

// Writes an entry line at construction and an exit line at destruction.
class CLogFunction {
public:
    enum ExceptionState : uint32_t { kNoException = 0, kHandledException = 2, kUnhandledException = 3 };

    // The standard scope: the library's log module and source-file tag, result code 0.
    // The function name must outlive the scope (a literal).
    CLogFunction(const wchar_t* functionName, uint32_t lineNumber);
    virtual ~CLogFunction();
    CLogFunction(const CLogFunction&) = delete;
    CLogFunction& operator=(const CLogFunction&) = delete;

    // Writes the entry line; with a parameter format (msvcrt wide directives) the line
    // shows the display name, ", " and the formatted parameters.
    void Initialize(CLogModule* module, CLogSourceFile* sourceFile, const wchar_t* functionName, uint32_t lineNumber,
                    uint32_t resultCode, bool unhandledException, const wchar_t* parameterFormat = nullptr, ...);
    void InitializeV(CLogModule* module, CLogSourceFile* sourceFile, const wchar_t* functionName, uint32_t lineNumber,
                     uint32_t resultCode, bool unhandledException, const wchar_t* parameterFormat, va_list parameters);

    // Hands one text to the logging entry points; with emit off it waits in the scope.
    void Trace(uint32_t flags, uint32_t lineNumber, const wchar_t* text, bool emit);

    // The display name (the function name when the split leaves none).
    const wchar_t* GetDisplayName();
    // Appends " (Dur: ... us) " under LOGO_DURATION and the exception state's text.
    void GetExitText(uint32_t options, std::wstring& text) const;

    // The exit line then says "(handled exception) ".
    void MarkHandledException() { m_exceptionState = kHandledException; }

    // What the entry points read and change while they write a line.
    const wchar_t* SourceFileName() const;
    std::wstring& PendingText() { return m_pendingText; }
    uint32_t LineNumber() const { return m_lineNumber; }
    uint32_t ResultCode() const { return m_resultCode; }
    const std::wstring& ClassName();

private:
    void SplitNamesOnce();

    uint32_t m_resultCode = 0;
    CLogSourceFile* m_sourceFile = nullptr;
    uint32_t m_exceptionState = kNoException;
    uint32_t m_lineNumber = 0;
    CLogModule* m_module = nullptr;
    int64_t m_startCounter = 0;
    std::wstring m_pendingText;
    const wchar_t* m_functionName = nullptr;
    bool m_namesSplit = false;
    std::wstring m_className;               // from m_names when first asked for
    wchar_t m_names[kSplitCopyChars] = {};  // the split's working copy; the display name ends it
    CNameSplit m_split;
};

}  // namespace OrvikLogging
