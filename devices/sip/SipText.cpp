#include "SipText.h"

namespace Devices {
namespace Sip {

namespace {

char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

Text TextOf(const char* zeroTerminated) {
    Text text;
    if (!zeroTerminated) return text;
    text.data = zeroTerminated;
    while (zeroTerminated[text.length] != 0) ++text.length;
    return text;
}

Text Slice(Text text, unsigned long from, unsigned long to) {
    if (to > text.length) to = text.length;
    if (from > to) from = to;
    Text piece;
    piece.data = text.data + from;
    piece.length = to - from;
    return piece;
}

bool IsSpace(char c) { return c == ' ' || c == '\t'; }

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

bool IsTokenChar(char c) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || IsDigit(c)) return true;
    switch (c) {
        case '-':
        case '.':
        case '!':
        case '%':
        case '*':
        case '_':
        case '+':
        case '`':
        case '\'':
        case '~': return true;
        default: return false;
    }
}

bool IsToken(Text text) {
    if (text.length == 0) return false;
    for (unsigned long i = 0; i < text.length; ++i) {
        if (!IsTokenChar(text[i])) return false;
    }
    return true;
}

bool SameIgnoringCase(Text text, const char* literal) { return SameIgnoringCase(text, TextOf(literal)); }

bool SameIgnoringCase(Text a, Text b) {
    if (a.length != b.length) return false;
    for (unsigned long i = 0; i < a.length; ++i) {
        if (Lower(a[i]) != Lower(b[i])) return false;
    }
    return true;
}

bool StartsWithIgnoringCase(Text text, const char* literal) {
    const Text prefix = TextOf(literal);
    return prefix.length <= text.length && SameIgnoringCase(Slice(text, 0, prefix.length), prefix);
}

bool SameBytes(Text a, Text b) {
    if (a.length != b.length) return false;
    for (unsigned long i = 0; i < a.length; ++i) {
        if (a[i] != b[i]) return false;
    }
    return true;
}

Text Trim(Text text) {
    unsigned long from = 0, to = text.length;
    while (from < to && IsSpace(text[from])) ++from;
    while (to > from && IsSpace(text[to - 1])) --to;
    return Slice(text, from, to);
}

unsigned long Find(Text text, char c, unsigned long from) {
    for (unsigned long i = from; i < text.length; ++i) {
        if (text[i] == c) return i;
    }
    return text.length;
}

bool ParseDecimal(Text text, unsigned long maximum, unsigned long* value) {
    if (text.length == 0) return false;
    unsigned long number = 0;
    for (unsigned long i = 0; i < text.length; ++i) {
        if (!IsDigit(text[i])) return false;
        const unsigned long digit = static_cast<unsigned long>(text[i] - '0');
        if (digit > maximum || number > (maximum - digit) / 10) return false;
        number = number * 10 + digit;
    }
    *value = number;
    return true;
}

bool HasControl(Text text) {
    for (unsigned long i = 0; i < text.length; ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if ((c < 0x20 && c != '\t') || c == 0x7f) return true;
    }
    return false;
}

bool NextLine(Text text, unsigned long* at, Text* line) {
    if (*at >= text.length) return false;
    const unsigned long end = Find(text, '\n', *at);
    unsigned long to = end;
    if (to > *at && text[to - 1] == '\r') --to;
    *line = Slice(text, *at, to);
    *at = end < text.length ? end + 1 : end;
    return true;
}

void SplitAt(Text text, char separator, Text* head, Text* rest) {
    const unsigned long at = Find(text, separator);
    *head = Slice(text, 0, at);
    if (at < text.length) {
        *rest = Slice(text, at + 1, text.length);
    } else {
        *rest = Text();
    }
}

bool CopyText(Text text, char* target, unsigned long capacity) {
    if (capacity == 0) return false;
    if (text.length >= capacity) {
        target[0] = 0;
        return false;
    }
    for (unsigned long i = 0; i < text.length; ++i) target[i] = text[i];
    target[text.length] = 0;
    return true;
}

}  // namespace Sip
}  // namespace Devices
