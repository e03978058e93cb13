// Bounded helpers for the wide texts of port names (no CRT in this library).
#pragma once

namespace Devices {

unsigned int WideLength(const wchar_t* text, unsigned int limit);

// Copies count characters and a terminator into target[capacity]; false when it does not fit.
bool CopyWide(wchar_t* target, unsigned int capacity, const wchar_t* source, unsigned int count);

// ASCII case-insensitive comparison of the first count characters of text with prefix.
bool StartsWithIgnoreCase(const wchar_t* text, const wchar_t* prefix);
bool EqualsIgnoreCase(const wchar_t* text, const wchar_t* other);

// Parses count decimal digits into a number in [minimum, maximum]; false otherwise.
bool ParseDecimal(const wchar_t* digits, unsigned int count, unsigned long minimum, unsigned long maximum,
                  unsigned long* value);

// Appends text to the zero-terminated target[capacity]; false, and nothing appended,
// when it does not fit.
bool AppendWide(wchar_t* target, unsigned int capacity, const wchar_t* text);

}  // namespace Devices
