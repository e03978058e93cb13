// A strict JSON reader for the targets' oracles (RFC 8259: one value, nothing after it but
// blanks; strings with their escapes only; no control characters inside strings).
#pragma once
#include <cstddef>
#include <cctype>
#include <string>

namespace FuzzSupport {

class JsonCheck {
public:
    static bool IsValid(const std::string& text) {
        JsonCheck check(text);
        check.Blanks();
        if (!check.Value(0)) return false;
        check.Blanks();
        return check.m_at == text.size();
    }

private:
    static constexpr unsigned kDeepest = 64;
    explicit JsonCheck(const std::string& text) : m_text(text) {}

    char Peek() const { return m_at < m_text.size() ? m_text[m_at] : '\0'; }
    bool Eat(char c) {
        if (Peek() != c) return false;
        ++m_at;
        return true;
    }
    void Blanks() {
        while (Peek() == ' ' || Peek() == '\t' || Peek() == '\n' || Peek() == '\r') ++m_at;
    }
    bool Literal(const char* word) {
        for (; *word; ++word)
            if (!Eat(*word)) return false;
        return true;
    }
    bool Digits() {
        size_t start = m_at;
        while (Peek() >= '0' && Peek() <= '9') ++m_at;
        return m_at > start;
    }
    bool Number() {
        Eat('-');
        if (Eat('0')) {
        } else if (!Digits()) {
            return false;
        }
        if (Eat('.') && !Digits()) return false;
        if (Eat('e') || Eat('E')) {
            if (!Eat('+')) Eat('-');
            if (!Digits()) return false;
        }
        return true;
    }
    bool String() {
        if (!Eat('"')) return false;
        for (;;) {
            char c = Peek();
            if (c == '\0' && m_at >= m_text.size()) return false;
            ++m_at;
            if (c == '"') return true;
            if (static_cast<unsigned char>(c) < 0x20) return false;
            if (c != '\\') continue;
            c = Peek();
            ++m_at;
            if (c == 'u') {
                for (int i = 0; i < 4; ++i, ++m_at)
                    if (!std::isxdigit(static_cast<unsigned char>(Peek()))) return false;
            } else if (std::string("\"\\/bfnrt").find(c) == std::string::npos || c == '\0') {
                return false;
            }
        }
    }
    template <typename Item>
    bool Sequence(char close, Item item) {
        Blanks();
        if (Eat(close)) return true;
        for (;;) {
            Blanks();
            if (!item()) return false;
            Blanks();
            if (Eat(close)) return true;
            if (!Eat(',')) return false;
        }
    }
    bool Value(unsigned depth) {
        if (depth > kDeepest) return false;
        switch (Peek()) {
            case '{':
                ++m_at;
                return Sequence('}', [&] {
                    if (!String()) return false;
                    Blanks();
                    if (!Eat(':')) return false;
                    Blanks();
                    return Value(depth + 1);
                });
            case '[': ++m_at; return Sequence(']', [&] { return Value(depth + 1); });
            case '"': return String();
            case 't': return Literal("true");
            case 'f': return Literal("false");
            case 'n': return Literal("null");
            default: return Number();
        }
    }

    const std::string& m_text;
    size_t m_at = 0;
};

}  // namespace FuzzSupport
