#include "SipFields.h"

namespace Devices {
namespace Sip {

namespace {

// Walks a header value and stops at separator characters outside quotes and angle
// brackets.
class ValueScanner {
public:
    explicit ValueScanner(Text value) : m_value(value) {}

    // The index of the next c outside quotes and brackets at or after from, or the length.
    unsigned long NextOutside(char c, unsigned long from) {
        for (unsigned long i = from; i < m_value.length; ++i) {
            const char at = m_value[i];
            if (m_quoted) {
                if (at == '\\') ++i;
                else if (at == '"') m_quoted = false;
                continue;
            }
            if (at == c && !m_bracketed) return i;
            if (at == '"') m_quoted = true;
            else if (at == '<') m_bracketed = true;
            else if (at == '>') m_bracketed = false;
        }
        return m_value.length;
    }

private:
    Text m_value;
    bool m_quoted = false;
    bool m_bracketed = false;
};

bool ParsePort(Text text, unsigned long* port) { return ParseDecimal(text, kMaxIpPort, port) && *port > 0; }

// host[:port] with an optional [IPv6] host.
bool ParseHostPort(Text text, Text* host, unsigned long* port) {
    *port = 0;
    Text portText;
    if (!text.Empty() && text[0] == '[') {
        const unsigned long close = Find(text, ']');
        if (close == text.length) return false;
        *host = Slice(text, 1, close);
        portText = Slice(text, close + 1, text.length);
        if (!portText.Empty() && portText[0] != ':') return false;
        if (!portText.Empty()) portText = Slice(portText, 1, portText.length);
        else portText = Text();
    } else {
        SplitAt(text, ':', host, &portText);
    }
    if (host->Empty()) return false;
    for (unsigned long i = 0; i < host->length; ++i) {
        const char c = (*host)[i];
        if (!IsTokenChar(c) && c != ':') return false;
    }
    return !portText.Present() || ParsePort(portText, port);
}

}  // namespace

Text FirstElement(Text value) {
    ValueScanner scanner(value);
    return Trim(Slice(value, 0, scanner.NextOutside(',', 0)));
}

bool NextElement(Text* rest, Text* element) {
    const Text value = Trim(*rest);
    if (!rest->Present() || value.Empty()) return false;
    ValueScanner scanner(value);
    const unsigned long comma = scanner.NextOutside(',', 0);
    *element = Trim(Slice(value, 0, comma));
    *rest = comma < value.length ? Slice(value, comma + 1, value.length) : Text();
    return true;
}

Text HeaderParameter(Text value, const char* name) {
    const Text element = FirstElement(value);
    ValueScanner scanner(element);
    unsigned long at = scanner.NextOutside(';', 0);
    while (at < element.length) {
        const unsigned long next = scanner.NextOutside(';', at + 1);
        Text key, parameterValue;
        SplitAt(Slice(element, at + 1, next), '=', &key, &parameterValue);
        if (SameIgnoringCase(Trim(key), name)) {
            return parameterValue.Present() ? Trim(parameterValue) : Slice(element, next, next);
        }
        at = next;
    }
    return Text();
}

Text AddressUri(Text value) {
    const Text element = FirstElement(value);
    ValueScanner scanner(element);
    const unsigned long open = scanner.NextOutside('<', 0);
    if (open < element.length) {
        const unsigned long close = Find(element, '>', open);
        if (close == element.length) return Text();
        return Trim(Slice(element, open + 1, close));
    }
    return Trim(Slice(element, 0, Find(element, ';')));
}

bool ParseSipUri(Text uri, SipUri* parsed) {
    *parsed = SipUri();
    Text rest;
    if (StartsWithIgnoringCase(uri, "sip:")) rest = Slice(uri, 4, uri.length);
    else if (StartsWithIgnoringCase(uri, "sips:")) rest = Slice(uri, 5, uri.length);
    else return false;
    // The headers part (?...) is not needed to reach the URI's host.
    rest = Slice(rest, 0, Find(rest, '?'));
    const unsigned long at = Find(rest, '@');
    Text hostPart = rest;
    if (at < rest.length) {
        parsed->user = Slice(rest, 0, Find(Slice(rest, 0, at), ':'));
        hostPart = Slice(rest, at + 1, rest.length);
    } else {
        parsed->user = Slice(rest, 0, 0);
    }
    Text hostPort;
    SplitAt(hostPart, ';', &hostPort, &parsed->parameters);
    return ParseHostPort(hostPort, &parsed->host, &parsed->port);
}

bool ParseViaSentBy(Text via, Text* host, unsigned long* port) {
    const Text element = FirstElement(via);
    Text protocol, sentBy;
    SplitAt(element, ' ', &protocol, &sentBy);
    if (!sentBy.Present() || !StartsWithIgnoringCase(protocol, "SIP/2.0/")) return false;
    sentBy = Trim(sentBy);
    return ParseHostPort(Trim(Slice(sentBy, 0, Find(sentBy, ';'))), host, port);
}

}  // namespace Sip
}  // namespace Devices
