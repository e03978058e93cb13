#include "Digest.h"

namespace Devices {
namespace Sip {

namespace {

// One auth-param of the list: name, value unquoted (escapes kept as given: the fields a
// challenge carries are opaque to the client, and the hash uses them as sent).
class ParamReader {
public:
    explicit ParamReader(Text list) : m_list(list) {}

    // The next "name=value"; false at the end. *bad is set when the list is not well formed.
    bool Next(Text* name, Text* value, bool* bad) {
        SkipSpaceAndCommas();
        if (m_at >= m_list.length) return false;
        const unsigned long nameStart = m_at;
        while (m_at < m_list.length && IsTokenChar(m_list[m_at])) ++m_at;
        *name = Slice(m_list, nameStart, m_at);
        SkipSpace();
        if (name->Empty() || m_at >= m_list.length || m_list[m_at] != '=') return Fail(bad);
        ++m_at;
        SkipSpace();
        if (m_at < m_list.length && m_list[m_at] == '"') return Quoted(value, bad);
        const unsigned long valueStart = m_at;
        while (m_at < m_list.length && IsTokenChar(m_list[m_at])) ++m_at;
        *value = Slice(m_list, valueStart, m_at);
        return value->Empty() ? Fail(bad) : EndOfParam(bad);
    }

private:
    bool Quoted(Text* value, bool* bad) {
        const unsigned long start = ++m_at;
        while (m_at < m_list.length && m_list[m_at] != '"') m_at += m_list[m_at] == '\\' ? 2 : 1;
        if (m_at >= m_list.length) return Fail(bad);
        *value = Slice(m_list, start, m_at);
        ++m_at;
        return EndOfParam(bad);
    }
    bool EndOfParam(bool* bad) {
        SkipSpace();
        if (m_at < m_list.length && m_list[m_at] != ',') return Fail(bad);
        return true;
    }
    bool Fail(bool* bad) {
        *bad = true;
        return false;
    }
    void SkipSpace() {
        while (m_at < m_list.length && IsSpace(m_list[m_at])) ++m_at;
    }
    void SkipSpaceAndCommas() {
        while (m_at < m_list.length && (IsSpace(m_list[m_at]) || m_list[m_at] == ',')) ++m_at;
    }

    Text m_list;
    unsigned long m_at = 0;
};

// "auth" among a qop list such as "auth,auth-int".
bool OffersAuth(Text qop) {
    Text option, rest = qop;
    while (rest.Present()) {
        SplitAt(rest, ',', &option, &rest);
        if (SameIgnoringCase(Trim(option), "auth")) return true;
    }
    return false;
}

DigestProblem TakeParam(Text name, Text value, DigestChallenge* challenge) {
    if (value.length >= kMaxDigestField) return DigestProblem::TooLong;
    if (SameIgnoringCase(name, "realm")) {
        CopyText(value, challenge->realm, kMaxDigestField);
    } else if (SameIgnoringCase(name, "nonce")) {
        CopyText(value, challenge->nonce, kMaxDigestField);
    } else if (SameIgnoringCase(name, "opaque")) {
        CopyText(value, challenge->opaque, kMaxDigestField);
        challenge->hasOpaque = true;
    } else if (SameIgnoringCase(name, "stale")) {
        challenge->stale = SameIgnoringCase(value, "true");
    } else if (SameIgnoringCase(name, "algorithm")) {
        challenge->algorithmGiven = true;
        if (SameIgnoringCase(value, "MD5-sess")) challenge->sessionAlgorithm = true;
        else if (!SameIgnoringCase(value, "MD5")) return DigestProblem::Algorithm;
    } else if (SameIgnoringCase(name, "qop")) {
        if (!OffersAuth(value)) return DigestProblem::Qop;
        challenge->qopAuth = true;
    }
    return DigestProblem::None;
}

void HashToHex(Md5& md5, char hex[kDigestHexSize + 1]) {
    unsigned char digest[kMd5Size];
    md5.Finish(digest);
    TextWriter out(hex, kDigestHexSize);
    out.Hex(digest, kMd5Size);
    hex[kDigestHexSize] = 0;
}

void Feed(Md5& md5, Text text) { md5.Update(text.data, text.length); }

void FeedColon(Md5& md5, Text text) {
    Feed(md5, text);
    md5.Update(":", 1);
}

// The nonce count as RFC 2617 3.2.2 writes it: eight hex digits.
void NonceCountText(unsigned long count, char text[9]) {
    static const char kDigits[] = "0123456789abcdef";
    for (int i = 7; i >= 0; --i) {
        text[i] = kDigits[count & 0x0f];
        count >>= 4;
    }
    text[8] = 0;
}

// A quoted-string of RFC 3261 25.1, with " and \ escaped.
void PutQuoted(TextWriter& out, Text text) {
    out.Put('"');
    for (unsigned long i = 0; i < text.length; ++i) {
        if (text[i] == '"' || text[i] == '\\') out.Put('\\');
        out.Put(text[i]);
    }
    out.Put('"');
}

}  // namespace

const char* DescribeDigestProblem(DigestProblem problem) {
    switch (problem) {
        case DigestProblem::None: return "";
        case DigestProblem::NotDigest: return "the challenge is not of the Digest scheme";
        case DigestProblem::Syntax: return "the challenge is not a list of name=value pairs";
        case DigestProblem::Missing: return "the challenge has no realm or no nonce";
        case DigestProblem::TooLong: return "a field of the challenge is longer than this user agent takes";
        case DigestProblem::Algorithm: return "the challenge asks for an algorithm other than MD5";
        case DigestProblem::Qop: return "the challenge offers a quality of protection other than auth";
    }
    return "the challenge is not valid";
}

DigestProblem ParseDigestChallenge(Text value, DigestChallenge* challenge) {
    *challenge = DigestChallenge();
    value = Trim(value);
    if (HasControl(value)) return DigestProblem::Syntax;
    Text scheme, list;
    SplitAt(value, ' ', &scheme, &list);
    if (!SameIgnoringCase(scheme, "Digest")) return DigestProblem::NotDigest;
    ParamReader reader(list.Present() ? list : Slice(value, value.length, value.length));
    Text name, paramValue;
    bool bad = false, realm = false, nonce = false;
    while (reader.Next(&name, &paramValue, &bad)) {
        const DigestProblem problem = TakeParam(name, paramValue, challenge);
        if (problem != DigestProblem::None) return problem;
        realm = realm || SameIgnoringCase(name, "realm");
        nonce = nonce || SameIgnoringCase(name, "nonce");
    }
    if (bad) return DigestProblem::Syntax;
    if (!realm || !nonce) return DigestProblem::Missing;
    return DigestProblem::None;
}

void DigestResponse(const DigestChallenge& challenge, const DigestAnswer& answer, char hex[kDigestHexSize + 1]) {
    const Text nonce = TextOf(challenge.nonce);
    Md5 md5;
    char ha1[kDigestHexSize + 1], ha2[kDigestHexSize + 1];
    FeedColon(md5, answer.user);
    FeedColon(md5, TextOf(challenge.realm));
    Feed(md5, answer.password);
    HashToHex(md5, ha1);
    if (challenge.sessionAlgorithm) {
        // RFC 2617 3.2.2.2: MD5-sess hashes the first hash with both nonces.
        FeedColon(md5, TextOf(ha1));
        FeedColon(md5, nonce);
        Feed(md5, answer.clientNonce);
        HashToHex(md5, ha1);
    }
    FeedColon(md5, answer.method);
    Feed(md5, answer.uri);
    HashToHex(md5, ha2);
    FeedColon(md5, TextOf(ha1));
    FeedColon(md5, nonce);
    if (challenge.qopAuth) {
        char count[9];
        NonceCountText(answer.nonceCount, count);
        FeedColon(md5, TextOf(count));
        FeedColon(md5, answer.clientNonce);
        FeedColon(md5, TextOf("auth"));
    }
    Feed(md5, TextOf(ha2));
    HashToHex(md5, hex);
}

void WriteDigestCredentials(const DigestChallenge& challenge, const DigestAnswer& answer, TextWriter& out) {
    char response[kDigestHexSize + 1];
    DigestResponse(challenge, answer, response);
    out.Put("Digest username=");
    PutQuoted(out, answer.user);
    // realm, nonce and opaque go back exactly as the challenge quoted them.
    out.Put(", realm=\"").Put(challenge.realm).Put("\", nonce=\"").Put(challenge.nonce).Put("\", uri=");
    PutQuoted(out, answer.uri);
    out.Put(", response=\"").Put(response).Put('"');
    if (challenge.algorithmGiven) out.Put(", algorithm=").Put(challenge.sessionAlgorithm ? "MD5-sess" : "MD5");
    if (challenge.hasOpaque) out.Put(", opaque=\"").Put(challenge.opaque).Put('"');
    if (challenge.qopAuth) {
        char count[9];
        NonceCountText(answer.nonceCount, count);
        out.Put(", qop=auth, nc=").Put(count).Put(", cnonce=");
        PutQuoted(out, answer.clientNonce);
    }
}

}  // namespace Sip
}  // namespace Devices
