// The calling thread's stream, obtained from its address on first need, and the
// conversion of port names.
#pragma once
#include <string>

#include "bulk/io/KavrelAbi.h"

namespace KavrelFax {

// The thread's stream, or null when the thread has no address or none of the two
// selectors gives a stream. A stream obtained here is not opened.
Kavrel::Stream* GetChannelStream();

// UTF-8 to UTF-16; empty for null, unconvertible text or no memory. Invalid sequences
// become the system's substitution character.
std::wstring Utf8ToWide(const char* text);

}  // namespace KavrelFax
