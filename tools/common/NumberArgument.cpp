#include "tools/common/NumberArgument.h"

namespace Tools {

namespace {

constexpr char kHexLead[] = "0x";
constexpr size_t kHexLeadChars = sizeof(kHexLead) - 1;

int DigitValue(char c, unsigned radix) {
    int value = -1;
    if (c >= '0' && c <= '9') value = c - '0';
    if (c >= 'a' && c <= 'f') value = c - 'a' + 10;
    if (c >= 'A' && c <= 'F') value = c - 'A' + 10;
    return value >= 0 && static_cast<unsigned>(value) < radix ? value : -1;
}

bool IsHex(const std::string& text, NumberBase base) {
    return base == NumberBase::kDecimalOrHex && text.size() > kHexLeadChars &&
           (text.compare(0, kHexLeadChars, kHexLead) == 0 || text.compare(0, kHexLeadChars, "0X") == 0);
}

// Digits only; `overflow` when they do not fit the limit.
bool ReadDigits(const std::string& text, NumberBase base, uint64_t max, uint64_t& value, bool& overflow) {
    const bool hex = IsHex(text, base);
    const unsigned radix = hex ? 16 : 10;
    const std::string digits = hex ? text.substr(kHexLeadChars) : text;
    value = 0;
    overflow = false;
    if (digits.empty()) return false;
    for (char c : digits) {
        if (DigitValue(c, radix) < 0) return false;
    }
    for (char c : digits) {
        const uint64_t digit = static_cast<uint64_t>(DigitValue(c, radix));
        if (digit > max || value > (max - digit) / radix) {
            overflow = true;
            return false;
        }
        value = value * radix + digit;
    }
    return true;
}

}  // namespace

bool ParseNumberArgument(const std::string& text, uint64_t max, NumberBase base, uint64_t& value) {
    bool overflow = false;
    return ReadDigits(text, base, max, value, overflow);
}

std::string NumberArgumentError(const std::string& what, const std::string& expectation, const std::string& text,
                                uint64_t max, NumberBase base) {
    uint64_t value = 0;
    bool overflow = false;
    ReadDigits(text, base, max, value, overflow);
    const std::string range = "(0-" + std::to_string(max) + ")";
    if (overflow) return what + " is out of range " + range + ": \"" + text + "\"";
    return expectation + " " + range + ", not \"" + text + "\"";
}

}  // namespace Tools
