#include "utils/StringUtils.h"

#include <cstdio>
#include <cwchar>

namespace OrvikUtils {

void MakeLowerCase(wchar_t* text, size_t length) {
    if (!text) return;
    for (size_t i = 0; i < length; ++i) {
        if (text[i] >= L'A' && text[i] <= L'Z') text[i] = static_cast<wchar_t>(text[i] + (L'a' - L'A'));
    }
}

void MakeLowerCase(std::wstring& text) { MakeLowerCase(&text[0], text.size()); }

int FormatWideV(wchar_t* buffer, size_t capacity, const wchar_t* format, va_list args) {
    if (!buffer || capacity == 0) return -1;
    buffer[0] = L'\0';
    if (!format) return -1;
    int written = _vsnwprintf(buffer, capacity - 1, format, args);
    buffer[capacity - 1] = L'\0';
    if (written < 0 || static_cast<size_t>(written) >= capacity) {
        buffer[capacity - 1] = L'\0';
        return -1;
    }
    return written;
}

int FormatWide(wchar_t* buffer, size_t capacity, const wchar_t* format, ...) {
    va_list args;
    va_start(args, format);
    int written = FormatWideV(buffer, capacity, format, args);
    va_end(args);
    return written;
}

int MeasureFormatWide(const wchar_t* format, va_list args) {
    if (!format) return -1;
    return _vscwprintf(format, args);
}

}  // namespace OrvikUtils
