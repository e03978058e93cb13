// HTTP digest authentication as SIP uses it (RFC 3261 22, RFC 2617 with MD5 and MD5-sess,
// qop "auth" or none): a WWW-Authenticate or Proxy-Authenticate challenge parsed, and the
// Authorization or Proxy-Authorization that answers it written.
#pragma once
#include "Md5.h"
#include "SipText.h"
#include "TextWriter.h"

namespace Devices {
namespace Sip {

const unsigned long kMaxDigestField = 256;
const unsigned long kDigestHexSize = 2 * kMd5Size;

enum class DigestProblem {
    None,
    NotDigest,  // a scheme other than Digest
    Syntax,     // not a list of name=value (value a token or quoted string), or control characters
    Missing,    // no realm or no nonce
    TooLong,    // a field of kMaxDigestField bytes or more
    Algorithm,  // an algorithm other than MD5 and MD5-sess
    Qop,        // qop offered without "auth"
};

const char* DescribeDigestProblem(DigestProblem problem);

struct DigestChallenge {
    char realm[kMaxDigestField] = {};
    char nonce[kMaxDigestField] = {};
    char opaque[kMaxDigestField] = {};
    bool hasOpaque = false;
    bool qopAuth = false;           // qop offered (and "auth" among it)
    bool sessionAlgorithm = false;  // MD5-sess
    bool algorithmGiven = false;
    bool stale = false;
};

DigestProblem ParseDigestChallenge(Text value, DigestChallenge* challenge);

struct DigestAnswer {
    Text user;
    Text password;
    Text method;
    Text uri;
    Text clientNonce;  // used with qop=auth and MD5-sess
    unsigned long nonceCount = 1;
};

// The response digest (32 lowercase hex digits) for challenge and answer.
void DigestResponse(const DigestChallenge& challenge, const DigestAnswer& answer, char hex[kDigestHexSize + 1]);

// The credentials (the header value, without its name) answering challenge.
void WriteDigestCredentials(const DigestChallenge& challenge, const DigestAnswer& answer, TextWriter& out);

}  // namespace Sip
}  // namespace Devices
