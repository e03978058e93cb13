#include "fax/modem/DialString.h"

#include <cstdio>
#include <cstring>

namespace Fax {

namespace {

constexpr char kDialCharacters[] = "0123456789*#+,WwPpTt -";

// 'x', or a control character by its name ("CR"), always with its code: "CR (0x0D)".
std::string CharacterName(unsigned char c) {
    static const char* const kControlNames[] = {"NUL", "SOH", "STX", "ETX", "EOT", "ENQ", "ACK", "BEL",
                                                "BS",  "TAB", "LF",  "VT",  "FF",  "CR",  "SO",  "SI"};
    char text[32];
    if (c < 16) {
        snprintf(text, sizeof text, "%s (0x%02X)", kControlNames[c], c);
    } else if (c < 0x20 || c >= 0x7F) {
        snprintf(text, sizeof text, "a byte 0x%02X", c);
    } else {
        snprintf(text, sizeof text, "'%c' (0x%02X)", c, c);
    }
    return text;
}

}  // namespace

bool IsDialCharacter(char c) { return c != '\0' && std::strchr(kDialCharacters, c) != nullptr; }

std::string DialStringProblem(const std::string& number) {
    if (number.empty()) return "the number is empty";
    for (size_t i = 0; i < number.size(); ++i) {
        if (IsDialCharacter(number[i])) continue;
        return "character " + std::to_string(i + 1) + " of the number, " +
               CharacterName(static_cast<unsigned char>(number[i])) +
               ", may not be dialled: a number holds digits, * # +, ',' (a pause), W, P, T, spaces and dashes";
    }
    if (number.size() > kMaxDialStringLength)
        return "the number has " + std::to_string(number.size()) + " characters, more than the " +
               std::to_string(kMaxDialStringLength) + " a dial string may have";
    return std::string();
}

}  // namespace Fax
