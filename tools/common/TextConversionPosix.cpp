// The conversions of a native build (the fuzz targets), by hand: wide text holds UTF-16
// units here too, as the tools' text does on Windows, and what does not convert becomes
// U+FFFD, as the Windows conversions make it.
#include "tools/common/TextConversion.h"

namespace Tools {

namespace {

const unsigned kReplacement = 0xFFFD;

bool IsHigh(unsigned c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLow(unsigned c) { return c >= 0xDC00 && c <= 0xDFFF; }

void AppendUtf8(std::string& out, unsigned code) {
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | code >> 6);
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | code >> 12);
        out += static_cast<char>(0x80 | (code >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | code >> 18);
        out += static_cast<char>(0x80 | (code >> 12 & 0x3F));
        out += static_cast<char>(0x80 | (code >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

void AppendUtf16(std::wstring& out, unsigned code) {
    if (code < 0x10000) {
        out += static_cast<wchar_t>(code);
        return;
    }
    code -= 0x10000;
    out += static_cast<wchar_t>(0xD800 + (code >> 10));
    out += static_cast<wchar_t>(0xDC00 + (code & 0x3FF));
}

// The code point of the UTF-8 sequence at text[at], moving at past it; kReplacement for a
// byte that starts no valid sequence (at then moves by one).
unsigned NextCodePoint(const std::string& text, size_t& at) {
    const unsigned char lead = static_cast<unsigned char>(text[at]);
    const size_t length = lead < 0x80 ? 1 : (lead >> 5) == 6 ? 2 : (lead >> 4) == 14 ? 3 : (lead >> 3) == 30 ? 4 : 0;
    const unsigned smallest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (length == 0 || at + length > text.size()) {
        ++at;
        return kReplacement;
    }
    unsigned code = length == 1 ? lead : lead & (0x7F >> length);
    for (size_t i = 1; i < length; ++i) {
        const unsigned char next = static_cast<unsigned char>(text[at + i]);
        if ((next & 0xC0) != 0x80) {
            ++at;
            return kReplacement;
        }
        code = code << 6 | (next & 0x3F);
    }
    if (code < smallest[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
        ++at;
        return kReplacement;
    }
    at += length;
    return code;
}

}  // namespace

std::string WideToUtf8(const wchar_t* text, size_t length) {
    std::string out;
    for (size_t i = 0; i < length; ++i) {
        const unsigned c = static_cast<unsigned>(text[i]) & 0xFFFF;
        if (IsHigh(c) && i + 1 < length && IsLow(static_cast<unsigned>(text[i + 1]) & 0xFFFF)) {
            AppendUtf8(out, 0x10000 + ((c - 0xD800) << 10) + ((static_cast<unsigned>(text[++i]) & 0xFFFF) - 0xDC00));
        } else {
            AppendUtf8(out, IsHigh(c) || IsLow(c) ? kReplacement : c);
        }
    }
    return out;
}

std::string WideToUtf8(const std::wstring& text) { return WideToUtf8(text.data(), text.size()); }

std::wstring Utf8ToWide(const std::string& text) {
    std::wstring out;
    for (size_t at = 0; at < text.size();) AppendUtf16(out, NextCodePoint(text, at));
    return out;
}

// The code page of a native build's debugger output is taken as Latin-1.
std::string AnsiToUtf8(const char* text, size_t length) {
    std::string out;
    for (size_t i = 0; i < length; ++i) AppendUtf8(out, static_cast<unsigned char>(text[i]));
    return out;
}

// POSIX streams have no text mode: nothing to switch off.
void UseBinaryOutput() {}

}  // namespace Tools
