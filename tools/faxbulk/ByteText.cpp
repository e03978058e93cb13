#include "tools/faxbulk/ByteText.h"

namespace FaxBulk {

namespace {

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool SimpleEscape(char c, char& byte) {
    switch (c) {
        case 'r': byte = '\r'; return true;
        case 'n': byte = '\n'; return true;
        case 't': byte = '\t'; return true;
        case '0': byte = '\0'; return true;
        case '\\': byte = '\\'; return true;
        default: return false;
    }
}

}  // namespace

bool ParseEscapedText(const std::string& text, std::string& bytes, std::string& error) {
    bytes.clear();
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\') {
            bytes += text[i];
            continue;
        }
        if (i + 1 >= text.size()) {
            error = "a backslash ends the text; write \\\\ for a backslash";
            return false;
        }
        char c = text[++i];
        char byte = 0;
        if (SimpleEscape(c, byte)) {
            bytes += byte;
        } else if (c == 'x') {
            if (i + 2 >= text.size() || HexValue(text[i + 1]) < 0 || HexValue(text[i + 2]) < 0) {
                error = "\\x needs two hex digits (\\x0D, \\xff), not \"\\x" + text.substr(i + 1, 2) + "\"";
                return false;
            }
            bytes += static_cast<char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2]));
            i += 2;
        } else {
            error = std::string("unknown escape \\") + c + " (known: \\r \\n \\t \\0 \\\\ \\xHH)";
            return false;
        }
    }
    return true;
}

std::string EscapeForDisplay(const std::string& bytes) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : bytes) {
        switch (c) {
            case '\r': out += "\\r"; break;
            case '\n': out += "\\n"; break;
            case '\t': out += "\\t"; break;
            case '\\': out += "\\\\"; break;
            default:
                if (c >= 0x20 && c < 0x7F) {
                    out += static_cast<char>(c);
                } else {
                    out += "\\x";
                    out += kHex[c >> 4];
                    out += kHex[c & 0xF];
                }
        }
    }
    return out;
}

}  // namespace FaxBulk
