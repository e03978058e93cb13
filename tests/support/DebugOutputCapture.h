// Captures the debugger output (OutputDebugString) of the test process itself: a
// vectored handler takes the exceptions that OutputDebugString raises for a debugger.
#pragma once
#include <windows.h>

#include <mutex>
#include <string>
#include <vector>

namespace TrelwinTest {

class CDebugOutputCapture {
public:
    CDebugOutputCapture() {
        std::lock_guard<std::mutex> hold(Mutex());
        Active() = this;
        m_handler = ::AddVectoredExceptionHandler(1, &CDebugOutputCapture::Handler);
    }
    ~CDebugOutputCapture() {
        ::RemoveVectoredExceptionHandler(m_handler);
        std::lock_guard<std::mutex> hold(Mutex());
        Active() = nullptr;
    }
    CDebugOutputCapture(const CDebugOutputCapture&) = delete;
    CDebugOutputCapture& operator=(const CDebugOutputCapture&) = delete;

    // One entry per OutputDebugString call, in order.
    std::vector<std::wstring> Strings() const {
        std::lock_guard<std::mutex> hold(Mutex());
        return m_strings;
    }
    // Everything, run together.
    std::wstring Text() const {
        std::wstring text;
        for (const std::wstring& s : Strings()) text += s;
        return text;
    }
    void Clear() {
        std::lock_guard<std::mutex> hold(Mutex());
        m_strings.clear();
    }

private:
    static constexpr DWORD kPrintException = 0x40010006;      // DBG_PRINTEXCEPTION_C
    static constexpr DWORD kPrintWideException = 0x4001000A;  // DBG_PRINTEXCEPTION_WIDE_C

    static std::mutex& Mutex() {
        static std::mutex mutex;
        return mutex;
    }
    static CDebugOutputCapture*& Active() {
        static CDebugOutputCapture* active = nullptr;
        return active;
    }

    static LONG CALLBACK Handler(EXCEPTION_POINTERS* pointers) {
        const EXCEPTION_RECORD* record = pointers->ExceptionRecord;
        if (record->ExceptionCode != kPrintException && record->ExceptionCode != kPrintWideException) {
            return EXCEPTION_CONTINUE_SEARCH;
        }
        if (record->NumberParameters >= 2) {
            // The length counts the terminator.
            const size_t length = record->ExceptionInformation[0];
            std::wstring text =
                record->ExceptionCode == kPrintWideException
                    ? WideText(reinterpret_cast<const wchar_t*>(record->ExceptionInformation[1]), length)
                    : AnsiText(reinterpret_cast<const char*>(record->ExceptionInformation[1]), length);
            std::lock_guard<std::mutex> hold(Mutex());
            if (Active()) Active()->m_strings.push_back(std::move(text));
        }
        return EXCEPTION_CONTINUE_EXECUTION;
    }
    static std::wstring WideText(const wchar_t* text, size_t length) {
        if (!text || length == 0) return std::wstring();
        return std::wstring(text, length - 1);
    }
    static std::wstring AnsiText(const char* text, size_t length) {
        if (!text || length <= 1) return std::wstring();
        int chars = ::MultiByteToWideChar(CP_ACP, 0, text, static_cast<int>(length - 1), nullptr, 0);
        std::wstring wide(chars, L'\0');
        ::MultiByteToWideChar(CP_ACP, 0, text, static_cast<int>(length - 1), &wide[0], chars);
        return wide;
    }

    PVOID m_handler = nullptr;
    std::vector<std::wstring> m_strings;
};

}  // namespace TrelwinTest
