#include "WideText.h"

namespace Devices {

namespace {
wchar_t AsciiLower(wchar_t c) { return (c >= L'A' && c <= L'Z') ? static_cast<wchar_t>(c - L'A' + L'a') : c; }
}  // namespace

unsigned int WideLength(const wchar_t* text, unsigned int limit) {
    unsigned int n = 0;
    while (n < limit && text[n] != 0) ++n;
    return n;
}

bool CopyWide(wchar_t* target, unsigned int capacity, const wchar_t* source, unsigned int count) {
    if (!target || count >= capacity) return false;
    for (unsigned int i = 0; i < count; ++i) target[i] = source[i];
    target[count] = 0;
    return true;
}

bool StartsWithIgnoreCase(const wchar_t* text, const wchar_t* prefix) {
    for (; *prefix; ++text, ++prefix) {
        if (AsciiLower(*text) != AsciiLower(*prefix)) return false;
    }
    return true;
}

bool EqualsIgnoreCase(const wchar_t* text, const wchar_t* other) {
    return StartsWithIgnoreCase(text, other) && text[WideLength(other, ~0u)] == 0;
}

bool ParseDecimal(const wchar_t* digits, unsigned int count, unsigned long minimum, unsigned long maximum,
                  unsigned long* value) {
    if (count == 0 || count > 9) return false;  // nine digits cannot overflow 32 bits
    unsigned long number = 0;
    for (unsigned int i = 0; i < count; ++i) {
        if (digits[i] < L'0' || digits[i] > L'9') return false;
        number = number * 10 + static_cast<unsigned long>(digits[i] - L'0');
    }
    if (number < minimum || number > maximum) return false;
    *value = number;
    return true;
}

bool AppendWide(wchar_t* target, unsigned int capacity, const wchar_t* text) {
    unsigned int used = WideLength(target, capacity);
    return used < capacity && CopyWide(target + used, capacity - used, text, WideLength(text, ~0u));
}

}  // namespace Devices
