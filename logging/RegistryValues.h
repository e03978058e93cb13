// Reading registry values, which are outside input: a value counts only with the
// expected type and size, anything else is treated as absent.
#pragma once
#include <windows.h>

#include <cstdint>
#include <string>

namespace OrvikLogging {

// Sets `number` only when the value is a REG_DWORD of exactly 4 bytes.
bool ReadRegDword(HKEY key, const wchar_t* valueName, uint32_t& number);

// Sets `text` only when the value is a REG_SZ: its characters up to the first zero,
// or all of its data when there is none. Returns the registry's result code.
// Throws std::bad_alloc for a value too large for memory.
LONG ReadRegString(HKEY key, const wchar_t* valueName, std::wstring& text);

}  // namespace OrvikLogging
