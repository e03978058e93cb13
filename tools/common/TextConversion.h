// UTF-8 and UTF-16 conversions for the command-line tools (output is UTF-8).
#pragma once
#include <string>

namespace Tools {

std::string WideToUtf8(const std::wstring& text);
std::string WideToUtf8(const wchar_t* text, size_t length);
std::wstring Utf8ToWide(const std::string& text);
// Text in the ANSI code page (what OutputDebugStringA carries) as UTF-8.
std::string AnsiToUtf8(const char* text, size_t length);

// Standard output and error without CR LF translation: the tools print UTF-8 lines
// ending in LF, as the Unix side of a Wine set-up expects.
void UseBinaryOutput();

}  // namespace Tools
