// Text helpers shared by the logging library: ASCII-only lower-casing and
// Microsoft-style wide formatting into bounded buffers.
#pragma once
#include <cstdarg>
#include <cstddef>
#include <string>

namespace OrvikUtils {

// Lower-cases "A".."Z" in place; every other character, ASCII or not, stays.
void MakeLowerCase(wchar_t* text, size_t length);
void MakeLowerCase(std::wstring& text);

// Formats with msvcrt's wide semantics (%s is a wide text, %I64d a 64-bit number)
// into buffer[capacity]; the result is always terminated and never overruns.
// Returns the characters written, or -1 when the text was cut or the format rejected.
int FormatWide(wchar_t* buffer, size_t capacity, const wchar_t* format, ...);
int FormatWideV(wchar_t* buffer, size_t capacity, const wchar_t* format, va_list args);

// The length the formatted text needs (without its terminator), -1 when rejected.
int MeasureFormatWide(const wchar_t* format, va_list args);

}  // namespace OrvikUtils
