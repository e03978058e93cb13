// The files the logging-on runs write, and what they show.
#pragma once
#include <cstddef>
#include <string>

namespace Bench {

// A path in the temporary folder.
std::wstring TempPath(const wchar_t* fileName);
// Average bytes per line of a UTF-16 log file (0 when it holds no line).
size_t AverageLineBytes(const std::wstring& path);
// Private bytes of this process.
size_t PrivateBytes();

}  // namespace Bench
