#include "tools/logview/JsonText.h"

#include <cstdio>

namespace LogView {

namespace {

const unsigned kReplacement = 0xFFFD;

void AppendUtf8(std::string& out, unsigned code) {
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

void AppendEscape(std::string& out, unsigned code) {
    char escape[8];
    snprintf(escape, sizeof escape, "\\u%04x", code);
    out += escape;
}

void AppendCharacter(std::string& out, unsigned code, JsonFor use) {
    switch (code) {
        case '"': out += "\\\""; return;
        case '\\': out += "\\\\"; return;
        case '\n': out += "\\n"; return;
        case '\r': out += "\\r"; return;
        case '\t': out += "\\t"; return;
        default: break;
    }
    if (use == JsonFor::Page && (code == '<' || code == '>' || code == '&')) {
        AppendEscape(out, code);
        return;
    }
    if (code < 0x20) {
        AppendEscape(out, code);
    } else {
        AppendUtf8(out, code);
    }
}

}  // namespace

void AppendJsonString(std::string& out, const std::wstring& text, JsonFor use) {
    out += '"';
    for (size_t i = 0; i < text.size(); ++i) {
        unsigned c = static_cast<unsigned>(text[i]) & 0xFFFF;
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size()) {
            unsigned low = static_cast<unsigned>(text[i + 1]) & 0xFFFF;
            if (low >= 0xDC00 && low <= 0xDFFF) {
                AppendUtf8(out, 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00));
                ++i;
                continue;
            }
        }
        AppendCharacter(out, c >= 0xD800 && c <= 0xDFFF ? kReplacement : c, use);
    }
    out += '"';
}

void AppendJsonString(std::string& out, const char* text, JsonFor use) {
    out += '"';
    for (; *text; ++text) AppendCharacter(out, static_cast<unsigned char>(*text), use);
    out += '"';
}

void AppendJsonNumber(std::string& out, long long value) { out += std::to_string(value); }

}  // namespace LogView
