// Bounded views of received text and the few operations SIP and SDP parsing need. Nothing
// here allocates or calls a runtime: the device library is built without one.
#pragma once

namespace Devices {
namespace Sip {

// A piece of a message: data[0..length), not zero-terminated. A text with null data is
// "absent", which differs from "present and empty".
struct Text {
    const char* data = nullptr;
    unsigned long length = 0;

    bool Present() const { return data != nullptr; }
    bool Empty() const { return length == 0; }
    char operator[](unsigned long i) const { return data[i]; }
};

// A zero-terminated literal or text as a Text.
Text TextOf(const char* zeroTerminated);
Text Slice(Text text, unsigned long from, unsigned long to);

bool IsSpace(char c);  // SP or HT
bool IsDigit(char c);
// RFC 3261 25.1 token characters.
bool IsTokenChar(char c);
bool IsToken(Text text);

// ASCII case-insensitive equality with a zero-terminated literal.
bool SameIgnoringCase(Text text, const char* literal);
bool SameIgnoringCase(Text a, Text b);
bool StartsWithIgnoringCase(Text text, const char* literal);
bool SameBytes(Text a, Text b);

// Without leading and trailing SP/HT.
Text Trim(Text text);

// The index of the first c at or after from, or text.length when there is none.
unsigned long Find(Text text, char c, unsigned long from = 0);

// Decimal digits only (no sign, no space), at most maximum; false otherwise.
bool ParseDecimal(Text text, unsigned long maximum, unsigned long* value);

// Characters below 0x20 other than HT, and DEL.
bool HasControl(Text text);

// The next line of text from *at, without its LF and a CR before it (a lone LF ends a line
// too); *at moves past it. False at the end of text.
bool NextLine(Text text, unsigned long* at, Text* line);

// Splits text at the first separator: *head before it, *rest after it (rest absent when
// there is no separator, head then the whole text).
void SplitAt(Text text, char separator, Text* head, Text* rest);

// Copies text into target[capacity] with a terminator; false (target emptied) when it does
// not fit.
bool CopyText(Text text, char* target, unsigned long capacity);

}  // namespace Sip
}  // namespace Devices
