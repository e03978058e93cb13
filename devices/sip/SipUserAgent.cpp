#include "SipUserAgent.h"

#include "SipFields.h"

namespace Devices {
namespace Sip {

namespace {

const char kBranchPrefix[] = "z9hG4bK";  // RFC 3261 8.1.1.7: the magic cookie
const unsigned long kMaxViaText = 160;
const unsigned long kMaxAuthorization = 1024;
const unsigned long kMaxAuthTries = 2;  // a fresh challenge after an answered one is a refusal
const char kIncompatibleMedia[] =
    "305 trelwin32 \"Incompatible media format: this end takes T.38 fax (image/t38) only\"";

bool Same(Text text, const char* literal) { return SameBytes(text, TextOf(literal)); }

void Copy(Text text, char* target, unsigned long size) {
    if (!CopyText(text, target, size)) target[0] = 0;
}

bool IsProvisional(unsigned int code) { return code >= 100 && code < 200; }

bool IsSuccess(unsigned int code) { return code >= 200 && code < 300; }

// The granted registration time: the Contact's expires, else Expires, else what was asked.
unsigned long GrantedSeconds(const SipMessage& response, unsigned long asked) {
    unsigned long seconds = asked;
    const Text contactExpires = HeaderParameter(response.Header(HeaderName::Contact), "expires");
    const unsigned long kMaxSeconds = 0x7fffffffUL / 1000;
    if (contactExpires.Present() && ParseDecimal(contactExpires, kMaxSeconds, &seconds)) return seconds;
    const Text expires = response.Header(HeaderName::Expires);
    if (expires.Present() && ParseDecimal(expires, kMaxSeconds, &seconds)) return seconds;
    return asked;
}

}  // namespace

SipUserAgent::SipUserAgent(SipSystem& system, const SipAccount& account) : m_system(system), m_account(account) {
    m_supported.version = kT38HighestVersion;
}

bool SipUserAgent::Start() {
    if (!m_system.Resolve(TextOf(m_account.domain), &m_server)) {
        Problem("the SIP server is not an address: ", m_account.domain);
        return false;
    }
    m_server.port = static_cast<unsigned short>(m_account.serverPort);
    m_local = m_system.LocalAddress();
    WriteIpv4(m_local, m_localText);
    m_origin.sessionId = m_system.Random() & 0x7fffffffUL;
    m_origin.address = TextOf(m_localText);
    if (m_account.registerSeconds) {
        NewToken(m_registerCallId, sizeof m_registerCallId, "");
        NewToken(m_registerTag, sizeof m_registerTag, "");
        StartRegister(nullptr, false);
    }
    return true;
}

// ---- placing a call ----

bool SipUserAgent::Dial(const char* number, const T38Endpoint& media) {
    const Text digits = TextOf(number);
    if (m_phase != CallPhase::Idle && m_phase != CallPhase::Ended) {
        Problem("a call is already in progress");
        m_outcome = CallResult::Error;
        return false;
    }
    m_dialog = Dialog();
    m_media = media;
    m_supported = AttributesOf(media.settings);
    m_outcome = CallResult::NoCarrier;
    TextWriter uri(m_dialog.requestUri, kMaxSipUri - 1);
    uri.Put("sip:").Put(digits).Put('@').Put(m_account.domain);
    if (m_account.serverPort != kDefaultSipPort) uri.Put(':').Number(m_account.serverPort);
    TextWriter local(m_dialog.local, kMaxSipUri - 1);
    NewToken(m_dialog.localTag, sizeof m_dialog.localTag, "");
    local.Put("<sip:").Put(m_account.user).Put('@').Put(m_account.domain).Put(">;tag=").Put(m_dialog.localTag);
    TextWriter remote(m_dialog.remote, kMaxSipUri - 1);
    remote.Put('<').Put(TextOf(m_dialog.requestUri)).Put('>');
    if (digits.Empty() || !IsToken(digits) || uri.Overflowed() || local.Overflowed() || remote.Overflowed()) {
        Problem("the number is not a SIP user part: ", number);
        m_outcome = CallResult::Error;
        return false;
    }
    m_dialog.requestUri[uri.Length()] = m_dialog.local[local.Length()] = m_dialog.remote[remote.Length()] = 0;
    NewToken(m_dialog.callId, sizeof m_dialog.callId, "");
    m_dialog.peer = m_server;
    m_dialog.ringDeadline = m_system.NowMs() + m_account.ringSeconds * 1000;
    m_phase = CallPhase::Calling;
    if (!SendInvite(nullptr, false)) {
        Finish(CallResult::Error);
        return false;
    }
    return true;
}

bool SipUserAgent::SendInvite(const DigestChallenge* challenge, bool proxy) {
    NewToken(m_dialog.inviteBranch, sizeof m_dialog.inviteBranch, kBranchPrefix);
    m_dialog.inviteCSeq = ++m_dialog.localCSeq;
    char via[kMaxViaText], contact[kMaxSipUri], authorization[kMaxAuthorization];
    WriteVia(m_dialog.inviteBranch, via, sizeof via);
    WriteContact(contact, sizeof contact);
    TextWriter body(m_body, sizeof m_body);
    ++m_origin.version;
    WriteT38Offer(m_origin, m_media.localPort, AttributesOf(m_media.settings), body);
    RequestLines lines;
    lines.method = TextOf("INVITE");
    lines.requestUri = TextOf(m_dialog.requestUri);
    lines.via = TextOf(via);
    lines.from = TextOf(m_dialog.local);
    lines.to = TextOf(m_dialog.remote);
    lines.callId = TextOf(m_dialog.callId);
    lines.cseq = m_dialog.inviteCSeq;
    lines.contact = TextOf(contact);
    lines.body = body.Written();
    if (challenge) AddCredentials(*challenge, proxy, authorization, sizeof authorization, lines);
    TextWriter out(m_scratch, sizeof m_scratch);
    WriteRequest(lines, out);
    m_inviteIsAnswer = false;
    if (body.Overflowed() || out.Overflowed() ||
        !m_invite.Start(m_system, out.Written(), m_server, SipRetransmission::Pace::Doubling)) {
        Problem("the INVITE could not be sent");
        return false;
    }
    return true;
}

void SipUserAgent::FillInDialogRequest(RequestLines& lines, const char* method, char* via, unsigned long viaSize) {
    NewToken(m_requestBranch, sizeof m_requestBranch, kBranchPrefix);
    WriteVia(m_requestBranch, via, viaSize);
    lines.method = TextOf(method);
    lines.requestUri = TextOf(m_dialog.remoteTarget[0] ? m_dialog.remoteTarget : m_dialog.requestUri);
    lines.via = TextOf(via);
    lines.from = TextOf(m_dialog.local);
    lines.to = TextOf(m_dialog.remote);
    lines.callId = TextOf(m_dialog.callId);
    lines.routeCount = m_dialog.routeCount;
    for (unsigned long i = 0; i < m_dialog.routeCount; ++i) lines.routes[i] = TextOf(m_dialog.routes[i]);
}

void SipUserAgent::SendCancel() {
    // RFC 3261 9.1: the INVITE's Request-URI, Call-ID, From, To (no tag), CSeq number and
    // top Via (its branch) again.
    char via[kMaxViaText];
    WriteVia(m_dialog.inviteBranch, via, sizeof via);
    Copy(TextOf(m_dialog.inviteBranch), m_requestBranch, sizeof m_requestBranch);
    char to[kMaxSipUri];
    TextWriter toText(to, sizeof to - 1);
    toText.Put('<').Put(TextOf(m_dialog.requestUri)).Put('>');
    to[toText.Length()] = 0;
    RequestLines lines;
    lines.method = TextOf("CANCEL");
    lines.requestUri = TextOf(m_dialog.requestUri);
    lines.via = TextOf(via);
    lines.from = TextOf(m_dialog.local);
    lines.to = TextOf(to);
    lines.callId = TextOf(m_dialog.callId);
    lines.cseq = m_dialog.inviteCSeq;
    TextWriter out(m_scratch, sizeof m_scratch);
    WriteRequest(lines, out);
    if (!out.Overflowed()) m_request.Start(m_system, out.Written(), m_server, SipRetransmission::Pace::CappedAtT2);
    // RFC 3261 9.1: without a final answer to the INVITE 64*T1 after the CANCEL, it is over.
    m_dialog.cancelled = true;
    m_dialog.cancelDeadline = m_system.NowMs() + kTransactionTimeoutMs;
    m_phase = CallPhase::Ending;
}

void SipUserAgent::SendBye() {
    char via[kMaxViaText];
    RequestLines lines;
    FillInDialogRequest(lines, "BYE", via, sizeof via);
    lines.cseq = ++m_dialog.localCSeq;
    TextWriter out(m_scratch, sizeof m_scratch);
    WriteRequest(lines, out);
    if (!out.Overflowed()) m_request.Start(m_system, out.Written(), m_dialog.peer, SipRetransmission::Pace::CappedAtT2);
    m_phase = CallPhase::Ending;
}

void SipUserAgent::SendAckForRefusal(const SipMessage& response) {
    // RFC 3261 17.1.1.3: the ACK of a non-2xx answer is part of the INVITE's transaction.
    char via[kMaxViaText];
    WriteVia(m_dialog.inviteBranch, via, sizeof via);
    RequestLines lines;
    lines.method = TextOf("ACK");
    lines.requestUri = TextOf(m_dialog.requestUri);
    lines.via = TextOf(via);
    lines.from = TextOf(m_dialog.local);
    lines.to = response.Header(HeaderName::To);
    lines.callId = TextOf(m_dialog.callId);
    lines.cseq = m_dialog.inviteCSeq;
    TextWriter out(m_scratch, sizeof m_scratch);
    WriteRequest(lines, out);
    if (!out.Overflowed()) m_system.SendTo(m_server, out.Written().data, out.Length());
}

void SipUserAgent::SendAckForAnswer() {
    // RFC 3261 13.2.2.4: the ACK of a 2xx is a request of the dialog, with a branch of its own.
    char via[kMaxViaText];
    RequestLines lines;
    FillInDialogRequest(lines, "ACK", via, sizeof via);
    lines.cseq = m_dialog.inviteCSeq;
    TextWriter out(m_scratch, sizeof m_scratch);
    WriteRequest(lines, out);
    if (!out.Overflowed()) m_ack.SendOnce(m_system, out.Written(), m_dialog.peer);
}

// ---- registering ----

void SipUserAgent::StartRegister(const DigestChallenge* challenge, bool proxy) {
    NewToken(m_registerBranch, sizeof m_registerBranch, kBranchPrefix);
    char via[kMaxViaText], contact[kMaxSipUri], uri[kMaxSipUri], party[kMaxSipUri], from[kMaxSipUri];
    char expires[12], authorization[kMaxAuthorization];
    WriteVia(m_registerBranch, via, sizeof via);
    WriteContact(contact, sizeof contact);
    TextWriter uriText(uri, sizeof uri - 1), partyText(party, sizeof party - 1), fromText(from, sizeof from - 1);
    uriText.Put("sip:").Put(m_account.domain);
    partyText.Put("<sip:").Put(m_account.user).Put('@').Put(m_account.domain).Put('>');
    fromText.Put(partyText.Written()).Put(";tag=").Put(m_registerTag);
    TextWriter expiresText(expires, sizeof expires - 1);
    expiresText.Number(m_account.registerSeconds);
    RequestLines lines;
    lines.method = TextOf("REGISTER");
    lines.requestUri = uriText.Written();
    lines.via = TextOf(via);
    lines.from = fromText.Written();
    lines.to = partyText.Written();
    lines.callId = TextOf(m_registerCallId);
    lines.cseq = ++m_registerCSeq;
    lines.contact = TextOf(contact);
    lines.expires = expiresText.Written();
    if (challenge) {
        AddCredentials(*challenge, proxy, authorization, sizeof authorization, lines);
    } else {
        m_registerTries = 0;
    }
    TextWriter out(m_scratch, sizeof m_scratch);
    WriteRequest(lines, out);
    m_registerDue = false;
    if (out.Overflowed() || !m_register.Start(m_system, out.Written(), m_server, SipRetransmission::Pace::CappedAtT2)) {
        Problem("the REGISTER could not be sent");
        m_registerDue = true;
        m_registerAt = m_system.NowMs() + kRegisterRetryMs;
    }
}

void SipUserAgent::OnRegisterResponse(const SipMessage& response) {
    const unsigned int code = response.StatusCode();
    if (IsProvisional(code)) {
        m_register.SlowDown();
        return;
    }
    m_register.Stop();
    if (IsSuccess(code)) {
        const unsigned long granted = GrantedSeconds(response, m_account.registerSeconds);
        m_registered = granted > 0;
        // Refreshed halfway through what the registrar granted.
        m_registerDue = granted > 0;
        m_registerAt = m_system.NowMs() + granted * 500;
        return;
    }
    DigestChallenge challenge;
    bool proxy = false;
    if (AnswerChallenge(response, &challenge, &proxy, &m_registerTries)) {
        StartRegister(&challenge, proxy);
        return;
    }
    m_registered = false;
    m_registerDue = true;
    m_registerAt = m_system.NowMs() + kRegisterRetryMs;
}

// ---- answers to our requests ----

void SipUserAgent::OnResponse(const SipMessage& response) {
    const Text branch = HeaderParameter(response.Header(HeaderName::Via), "branch");
    const Text method = response.CSeqMethod();
    if (Same(method, "INVITE") && Same(branch, m_dialog.inviteBranch)) {
        OnInviteResponse(response);
    } else if (Same(method, "REGISTER") && Same(branch, m_registerBranch)) {
        OnRegisterResponse(response);
    } else if ((Same(method, "BYE") || Same(method, "CANCEL")) && Same(branch, m_requestBranch)) {
        OnRequestResponse(response);
    }
}

void SipUserAgent::OnInviteResponse(const SipMessage& response) {
    const unsigned int code = response.StatusCode();
    if (IsProvisional(code)) {
        // RFC 3261 17.1.1.2: a provisional answer ends the INVITE's sending again.
        m_invite.Stop();
        m_dialog.provisional = true;
        if (m_phase == CallPhase::Calling) m_phase = CallPhase::Ringing;
        if (m_dialog.cancelWanted) {
            m_dialog.cancelWanted = false;
            SendCancel();
        }
        return;
    }
    m_invite.Stop();
    if (IsSuccess(code)) {
        OnInviteAccepted(response);
    } else {
        SendAckForRefusal(response);
        OnInviteRefused(response);
    }
}

void SipUserAgent::OnInviteAccepted(const SipMessage& response) {
    if (m_dialog.answered) {
        m_ack.SendAgain(m_system);  // the 2xx again: our ACK was lost
        return;
    }
    m_dialog.answered = true;
    Copy(response.Header(HeaderName::To), m_dialog.remote, sizeof m_dialog.remote);
    Copy(AddressUri(response.Header(HeaderName::Contact)), m_dialog.remoteTarget, sizeof m_dialog.remoteTarget);
    TakeRoutes(response, true);
    const Text firstHop = m_dialog.routeCount ? AddressUri(TextOf(m_dialog.routes[0])) : TextOf(m_dialog.remoteTarget);
    if (!ResolveUri(firstHop, &m_dialog.peer)) m_dialog.peer = m_server;
    SendAckForAnswer();
    const bool wanted = m_phase == CallPhase::Calling || m_phase == CallPhase::Ringing;
    if (!wanted) {
        // Answered after we hung up: the call is ended at once.
        SendBye();
        return;
    }
    if (!TakeAnswer(response.Body())) {
        SendBye();
        m_outcome = CallResult::NoCarrier;
        m_phase = CallPhase::Ending;
        return;
    }
    m_outcome = CallResult::Connected;
    m_phase = CallPhase::Connected;
}

void SipUserAgent::OnInviteRefused(const SipMessage& response) {
    const unsigned int code = response.StatusCode();
    if (m_phase == CallPhase::Ending) {
        m_phase = CallPhase::Ended;
        return;
    }
    DigestChallenge challenge;
    bool proxy = false;
    if ((code == 401 || code == 407) && AnswerChallenge(response, &challenge, &proxy, &m_dialog.authTries)) {
        if (SendInvite(&challenge, proxy)) return;
        Finish(CallResult::Error);
        return;
    }
    TextWriter detail(m_problem, sizeof m_problem - 1);
    detail.Put("the call was refused: ").Number(code).Put(' ').Put(Slice(response.Reason(), 0, 80));
    m_problem[detail.Length()] = 0;
    switch (code) {
        case 486:
        case 600:
        case 603: Finish(CallResult::Busy); break;
        case 408:
        case 480: Finish(CallResult::NoAnswer); break;
        case 401:
        case 407: Finish(CallResult::Error); break;
        case 487: Finish(m_dialog.ringTimedOut ? CallResult::NoAnswer : CallResult::NoCarrier); break;
        default: Finish(CallResult::NoCarrier); break;
    }
}

void SipUserAgent::OnRequestResponse(const SipMessage& response) {
    if (IsProvisional(response.StatusCode())) {
        m_request.SlowDown();
        return;
    }
    m_request.Stop();
    if (Same(response.CSeqMethod(), "BYE") && m_phase == CallPhase::Ending) m_phase = CallPhase::Ended;
}

// ---- requests from the far end ----

void SipUserAgent::OnRequest(const SipMessage& request, const T38Address& from) {
    const Text method = request.Method();
    if (Same(method, "INVITE")) {
        OnInvite(request, from);
    } else if (Same(method, "ACK")) {
        OnAck(request);
    } else if (Same(method, "CANCEL")) {
        OnCancel(request, from);
    } else if (Same(method, "BYE")) {
        OnBye(request, from);
    } else if (Same(method, "OPTIONS")) {
        ResponseLines lines;
        lines.code = 200;
        lines.reason = "OK";
        Respond(request, from, lines);
    } else {
        ResponseLines lines;
        lines.code = 405;
        lines.reason = "Method Not Allowed";
        Respond(request, from, lines);
    }
}

bool SipUserAgent::IsIncomingInvite(const SipMessage& request) const {
    return m_incoming.HeaderCount() && SameBytes(request.CallId(), m_incoming.CallId()) &&
           request.CSeqNumber() == m_incoming.CSeqNumber() &&
           SameBytes(HeaderParameter(request.Header(HeaderName::Via), "branch"),
                     HeaderParameter(m_incoming.Header(HeaderName::Via), "branch"));
}

bool SipUserAgent::InDialog(const SipMessage& request) const {
    if (m_phase == CallPhase::Idle || !Same(request.CallId(), m_dialog.callId)) return false;
    return Same(HeaderParameter(request.Header(HeaderName::To), "tag"), m_dialog.localTag);
}

void SipUserAgent::OnInvite(const SipMessage& request, const T38Address& from) {
    if (IsIncomingInvite(request)) {
        // The INVITE again: our last answer to it again (RFC 3261 17.2.1).
        if (m_invite.Message().length) m_invite.SendAgain(m_system);
        else m_provisional.SendAgain(m_system);
        return;
    }
    if (InDialog(request)) {
        OnReInvite(request, from);
        return;
    }
    ResponseLines lines;
    if (m_phase != CallPhase::Idle && m_phase != CallPhase::Ended) {
        lines.code = 486;
        lines.reason = "Busy Here";
        Respond(request, from, lines);
        return;
    }
    T38Attributes offered;
    T38Address remote;
    long index = -1;
    if (!TakeOffer(request, &offered, &remote, &index)) {
        lines.code = 488;
        lines.reason = "Not Acceptable Here";
        lines.warning = TextOf(kIncompatibleMedia);
        Respond(request, from, lines);
        return;
    }
    // The call is taken: its INVITE is kept for the answers to come (parsed again from the
    // datagram, whose parse the next datagram replaces).
    m_incoming.Parse(m_datagram, m_datagramLength);
    m_dialog = Dialog();
    m_invite.Clear();
    m_provisional.Clear();
    m_ack.Clear();
    m_media = T38Endpoint();
    m_media.remote = remote;
    m_offerIndex = index;
    m_incomingFrom = from;
    m_outcome = CallResult::NoCarrier;
    NewToken(m_dialog.localTag, sizeof m_dialog.localTag, "");
    Copy(request.CallId(), m_dialog.callId, sizeof m_dialog.callId);
    TextWriter local(m_dialog.local, kMaxSipUri - 1);
    local.Put(request.Header(HeaderName::To)).Put(";tag=").Put(m_dialog.localTag);
    m_dialog.local[local.Overflowed() ? 0 : local.Length()] = 0;
    Copy(request.Header(HeaderName::From), m_dialog.remote, sizeof m_dialog.remote);
    Copy(AddressUri(request.Header(HeaderName::Contact)), m_dialog.remoteTarget, sizeof m_dialog.remoteTarget);
    Copy(request.RequestUri(), m_dialog.requestUri, sizeof m_dialog.requestUri);
    TakeRoutes(request, false);
    const Text firstHop = m_dialog.routeCount ? AddressUri(TextOf(m_dialog.routes[0])) : TextOf(m_dialog.remoteTarget);
    if (!ResolveUri(firstHop, &m_dialog.peer)) m_dialog.peer = from;
    m_dialog.localCSeq = m_system.Random() & 0xffffUL;
    m_phase = CallPhase::Incoming;
    ResponseLines ringing;
    ringing.code = 180;
    ringing.reason = "Ringing";
    char contact[kMaxSipUri];
    WriteContact(contact, sizeof contact);
    ringing.contact = TextOf(contact);
    ringing.toTag = TextOf(m_dialog.localTag);
    TextWriter out(m_scratch, sizeof m_scratch);
    WriteResponse(request, ringing, out);
    if (!out.Overflowed()) m_provisional.SendOnce(m_system, out.Written(), from);
}

void SipUserAgent::OnReInvite(const SipMessage& request, const T38Address& from) {
    ResponseLines lines;
    T38Attributes offered;
    T38Address remote;
    long index = -1;
    if (m_phase != CallPhase::Connected || !TakeOffer(request, &offered, &remote, &index)) {
        // The call stays as it is (RFC 3261 14.2): only the new description is refused.
        lines.code = m_phase == CallPhase::Connected ? 488 : 491;
        lines.reason = m_phase == CallPhase::Connected ? "Not Acceptable Here" : "Request Pending";
        if (lines.code == 488) lines.warning = TextOf(kIncompatibleMedia);
        Respond(request, from, lines);
        return;
    }
    m_media.remote = remote;
    m_offerIndex = index;
    TakeTerms(offered);
    char contact[kMaxSipUri];
    WriteContact(contact, sizeof contact);
    TextWriter body(m_body, sizeof m_body);
    WriteAnswer(body);
    lines.code = 200;
    lines.reason = "OK";
    lines.contact = TextOf(contact);
    lines.body = body.Written();
    TextWriter out(m_scratch, sizeof m_scratch);
    WriteResponse(request, lines, out);
    if (out.Overflowed()) return;
    m_inviteIsAnswer = true;
    m_invite.Start(m_system, out.Written(), from, SipRetransmission::Pace::CappedAtT2);
}

bool SipUserAgent::Answer(const T38Endpoint& media) {
    if (m_phase != CallPhase::Incoming) {
        Problem("no call waits to be answered");
        return false;
    }
    const T38Address remote = m_media.remote;
    m_media = media;
    m_media.remote = remote;
    m_supported = AttributesOf(media.settings);
    TakeTerms(m_offer.t38);
    char contact[kMaxSipUri];
    WriteContact(contact, sizeof contact);
    TextWriter body(m_body, sizeof m_body);
    WriteAnswer(body);
    ResponseLines lines;
    lines.code = 200;
    lines.reason = "OK";
    lines.contact = TextOf(contact);
    lines.toTag = TextOf(m_dialog.localTag);
    lines.body = body.Written();
    RespondToInvite(lines, true);
    m_phase = CallPhase::Answering;
    return true;
}

void SipUserAgent::RespondToInvite(const ResponseLines& lines, bool final) {
    TextWriter out(m_scratch, sizeof m_scratch);
    WriteResponse(m_incoming, lines, out);
    if (out.Overflowed()) return;
    if (final) {
        m_inviteIsAnswer = true;
        m_invite.Start(m_system, out.Written(), m_incomingFrom, SipRetransmission::Pace::CappedAtT2);
    } else {
        m_provisional.SendOnce(m_system, out.Written(), m_incomingFrom);
    }
}

void SipUserAgent::OnAck(const SipMessage& request) {
    // An ACK ends only our sending of an answer; as the caller, the INVITE goes on.
    if (!m_inviteIsAnswer || !Same(request.CallId(), m_dialog.callId)) return;
    m_invite.Stop();
    if (m_phase == CallPhase::Answering) {
        m_outcome = CallResult::Connected;
        m_phase = CallPhase::Connected;
    }
}

void SipUserAgent::OnCancel(const SipMessage& request, const T38Address& from) {
    const bool matches = IsIncomingInvite(request);
    RespondKnown(request, from, matches);
    if (!matches || m_phase != CallPhase::Incoming) return;
    // RFC 3261 9.2: the INVITE is answered 487, and the call is gone.
    ResponseLines terminated;
    terminated.code = 487;
    terminated.reason = "Request Terminated";
    terminated.toTag = TextOf(m_dialog.localTag);
    RespondToInvite(terminated, true);
    Problem("the caller cancelled the call");
    m_outcome = CallResult::NoCarrier;
    m_phase = CallPhase::Ended;
}

void SipUserAgent::OnBye(const SipMessage& request, const T38Address& from) {
    const bool ours = InDialog(request);
    RespondKnown(request, from, ours);
    if (!ours) return;
    // Only a call that is up ends by BYE; before the answer the INVITE's own course holds.
    if (m_phase == CallPhase::Connected || m_phase == CallPhase::Answering) {
        m_invite.Stop();
        m_request.Stop();
        Problem("the far end ended the call");
        m_outcome = CallResult::NoCarrier;
        m_phase = CallPhase::Ended;
    } else if (m_phase == CallPhase::Ending && !m_dialog.cancelled && !m_dialog.cancelWanted) {
        m_request.Stop();  // our BYE and theirs crossed
        m_phase = CallPhase::Ended;
    }
}

void SipUserAgent::RespondKnown(const SipMessage& request, const T38Address& to, bool known) {
    ResponseLines lines;
    lines.code = known ? 200 : 481;
    lines.reason = known ? "OK" : "Call/Transaction Does Not Exist";
    Respond(request, to, lines);
}

void SipUserAgent::Respond(const SipMessage& request, const T38Address& to, const ResponseLines& lines) {
    TextWriter out(m_scratch, sizeof m_scratch);
    ResponseLines tagged = lines;
    char tag[kMaxSipToken];
    if (!tagged.toTag.Present() && lines.code >= 200) {
        NewToken(tag, sizeof tag, "");
        tagged.toTag = TextOf(Same(request.CallId(), m_dialog.callId) ? m_dialog.localTag : tag);
    }
    WriteResponse(request, tagged, out);
    if (!out.Overflowed()) m_system.SendTo(to, out.Written().data, out.Length());
}

// ---- ending ----

void SipUserAgent::HangUp() {
    switch (m_phase) {
        case CallPhase::Calling:
            // RFC 3261 9.1: no CANCEL before a provisional answer; it goes when one comes.
            m_dialog.cancelWanted = true;
            m_phase = CallPhase::Ending;
            break;
        case CallPhase::Ringing: SendCancel(); break;
        case CallPhase::Connected:
        case CallPhase::Answering: SendBye(); break;
        case CallPhase::Incoming: {
            ResponseLines declined;
            declined.code = 603;
            declined.reason = "Decline";
            declined.toTag = TextOf(m_dialog.localTag);
            RespondToInvite(declined, true);
            m_phase = CallPhase::Idle;
            break;
        }
        case CallPhase::Ended: m_phase = CallPhase::Idle; break;
        case CallPhase::Idle:
        case CallPhase::Ending: break;
    }
}

void SipUserAgent::Finish(CallResult outcome) {
    m_outcome = outcome;
    m_phase = CallPhase::Ended;
}

// ---- the clock ----

void SipUserAgent::RunTimers() {
    const unsigned long now = m_system.NowMs();
    if (m_invite.Run(m_system) == SipRetransmission::Tick::GaveUp) {
        if (m_phase == CallPhase::Calling) {
            Problem("nobody answered the INVITE");
            Finish(CallResult::NoAnswer);
        } else if (m_phase == CallPhase::Answering) {
            // RFC 3261 13.3.1.4: no ACK for the 2xx: the call is ended.
            Problem("the caller never acknowledged the answer");
            SendBye();
            m_outcome = CallResult::NoCarrier;
        } else if (m_phase == CallPhase::Ending && !m_request.Active()) {
            m_phase = CallPhase::Ended;
        }
    }
    if (m_request.Run(m_system) == SipRetransmission::Tick::GaveUp && m_phase == CallPhase::Ending) {
        m_phase = CallPhase::Ended;
    }
    if (m_phase == CallPhase::Ending && m_dialog.cancelled && Reached(now, m_dialog.cancelDeadline)) {
        m_phase = CallPhase::Ended;
    }
    if ((m_phase == CallPhase::Calling || m_phase == CallPhase::Ringing) && Reached(now, m_dialog.ringDeadline)) {
        Problem("the far end did not answer in time");
        m_dialog.ringTimedOut = true;
        if (m_phase == CallPhase::Ringing) SendCancel();
        else m_dialog.cancelWanted = true;
        m_outcome = CallResult::NoAnswer;
        m_phase = CallPhase::Ending;
    }
    if (m_register.Run(m_system) == SipRetransmission::Tick::GaveUp) {
        Problem("the registrar did not answer");
        m_registered = false;
        m_registerDue = true;
        m_registerAt = now + kRegisterRetryMs;
    }
    if (m_registerDue && Reached(now, m_registerAt)) StartRegister(nullptr, false);
}

unsigned long SipUserAgent::MsUntilDue() const {
    const unsigned long now = m_system.NowMs();
    unsigned long due = SipRetransmission::kNever;
    const unsigned long candidates[] = {m_invite.MsUntilDue(now), m_request.MsUntilDue(now),
                                        m_register.MsUntilDue(now)};
    for (unsigned long candidate : candidates) due = candidate < due ? candidate : due;
    if (m_registerDue) {
        const unsigned long untilRegister = Reached(now, m_registerAt) ? 0 : m_registerAt - now;
        due = untilRegister < due ? untilRegister : due;
    }
    if (m_phase == CallPhase::Ending && m_dialog.cancelled) {
        const unsigned long untilGivenUp = Reached(now, m_dialog.cancelDeadline) ? 0 : m_dialog.cancelDeadline - now;
        due = untilGivenUp < due ? untilGivenUp : due;
    }
    if (m_phase == CallPhase::Calling || m_phase == CallPhase::Ringing) {
        const unsigned long untilRing = Reached(now, m_dialog.ringDeadline) ? 0 : m_dialog.ringDeadline - now;
        due = untilRing < due ? untilRing : due;
    }
    return due;
}

// ---- datagrams in ----

void SipUserAgent::Receive(const unsigned char* bytes, unsigned long length, const T38Address& from) {
    m_datagram = bytes;
    m_datagramLength = length;
    const SipProblem problem = m_received.Parse(bytes, length);
    if (problem != SipProblem::None) {
        Problem("a datagram was not SIP: ", DescribeSipProblem(problem));
        return;
    }
    if (m_received.IsRequest()) {
        OnRequest(m_received, from);
    } else {
        OnResponse(m_received);
    }
}

// ---- descriptions ----

bool SipUserAgent::TakeOffer(const SipMessage& request, T38Attributes* offered, T38Address* remote, long* index) {
    const SdpProblem problem = ParseSdp(request.Body(), &m_offer);
    if (problem != SdpProblem::None) {
        Problem("the offer was refused: ",
                request.Body().Empty() ? "it has no session description" : DescribeSdpProblem(problem));
        return false;
    }
    *index = m_offer.T38Index();
    if (*index < 0) {
        Problem(m_offer.HasAudio() ? "the offer was refused: audio only, no T.38"
                                   : "the offer was refused: it has no T.38 stream");
        return false;
    }
    const SdpMedia& media = m_offer.media[*index];
    if (!m_system.Resolve(TextOf(media.address), remote)) {
        Problem("the offer was refused: its address is not one: ", media.address);
        return false;
    }
    remote->port = static_cast<unsigned short>(media.port);
    *offered = m_offer.t38;
    return true;
}

bool SipUserAgent::TakeAnswer(Text body) {
    SessionDescription answer;
    const SdpProblem problem = ParseSdp(body, &answer);
    if (problem != SdpProblem::None) {
        Problem("the answer was refused: ",
                body.Empty() ? "it has no session description" : DescribeSdpProblem(problem));
        return false;
    }
    const long index = answer.T38Index();
    if (index < 0) {
        Problem("the far end did not accept T.38");
        return false;
    }
    T38Address remote;
    if (!m_system.Resolve(TextOf(answer.media[index].address), &remote)) {
        Problem("the answer's address is not one: ", answer.media[index].address);
        return false;
    }
    remote.port = static_cast<unsigned short>(answer.media[index].port);
    m_media.remote = remote;
    ApplyAttributes(answer.t38, &m_media.settings);
    return true;
}

void SipUserAgent::TakeTerms(const T38Attributes& offered) {
    m_answered = AnswerT38(offered, m_supported, false);
    ApplyAttributes(m_answered, &m_media.settings);
    // The offerer's datagram size bounds what this end sends; the answer states this end's.
    m_media.settings.maxDatagram =
        static_cast<unsigned int>(offered.maxDatagram ? offered.maxDatagram : kT38DefaultMaxDatagram);
}

void SipUserAgent::WriteAnswer(TextWriter& out) {
    ++m_origin.version;
    WriteT38Answer(m_origin, m_offer, m_offerIndex, m_media.localPort, m_answered, out);
}

// ---- pieces ----

void SipUserAgent::NewToken(char* token, unsigned long size, const char* prefix) {
    TextWriter out(token, size - 1);
    const unsigned char random[4] = {
        static_cast<unsigned char>(m_system.Random()), static_cast<unsigned char>(m_system.Random()),
        static_cast<unsigned char>(m_system.Random()), static_cast<unsigned char>(m_system.Random())};
    out.Put(prefix).Hex(random, sizeof random).Put('-').Number(++m_counter);
    token[out.Length()] = 0;
}

void SipUserAgent::WriteVia(const char* branch, char* via, unsigned long size) {
    TextWriter out(via, size - 1);
    out.Put("SIP/2.0/UDP ").Put(m_localText).Put(':').Number(m_local.port).Put(";branch=").Put(branch).Put(";rport");
    via[out.Length()] = 0;
}

void SipUserAgent::WriteContact(char* contact, unsigned long size) {
    TextWriter out(contact, size - 1);
    out.Put("<sip:").Put(m_account.user).Put('@').Put(m_localText).Put(':').Number(m_local.port).Put('>');
    contact[out.Length()] = 0;
}

bool SipUserAgent::ResolveUri(Text uri, T38Address* address) {
    SipUri parsed;
    if (!ParseSipUri(uri, &parsed) || !m_system.Resolve(parsed.host, address)) return false;
    address->port = static_cast<unsigned short>(parsed.port ? parsed.port : kDefaultSipPort);
    return true;
}

void SipUserAgent::TakeRoutes(const SipMessage& message, bool reverse) {
    // RFC 3261 12.1: the route set is the Record-Route entries, reversed for the caller.
    Text entries[kMaxRoutes];
    unsigned long count = 0;
    for (unsigned long nth = 0; nth < message.CountOf(HeaderName::RecordRoute); ++nth) {
        Text rest = message.Header(HeaderName::RecordRoute, nth), entry;
        while (count < kMaxRoutes && NextElement(&rest, &entry)) entries[count++] = entry;
    }
    m_dialog.routeCount = count;
    for (unsigned long i = 0; i < count; ++i) {
        Copy(entries[reverse ? count - 1 - i : i], m_dialog.routes[i], kMaxSipUri);
    }
}

bool SipUserAgent::AnswerChallenge(const SipMessage& response, DigestChallenge* challenge, bool* proxy,
                                   unsigned long* tries) {
    const unsigned int code = response.StatusCode();
    if (code != 401 && code != 407) return false;
    if (!m_account.password[0]) {
        Problem("the server asks for a password, and none was given");
        return false;
    }
    *proxy = code == 407;
    const Text value = response.Header(*proxy ? HeaderName::ProxyAuthenticate : HeaderName::WwwAuthenticate);
    const DigestProblem problem = ParseDigestChallenge(value, challenge);
    if (problem != DigestProblem::None) {
        Problem("the server's challenge cannot be answered: ", DescribeDigestProblem(problem));
        return false;
    }
    // A second challenge to an answered one says the credentials are wrong, unless stale.
    if (++*tries > kMaxAuthTries || (*tries == kMaxAuthTries && !challenge->stale)) {
        Problem("the server refused the user name and password");
        return false;
    }
    return true;
}

// The answer to a challenge as the request's Authorization (401) or Proxy-Authorization (407)
// header; buffer holds its text for as long as lines is used.
void SipUserAgent::AddCredentials(const DigestChallenge& challenge, bool proxy, char* buffer, unsigned long size,
                                  RequestLines& lines) {
    TextWriter credentials(buffer, size);
    WriteCredentials(challenge, lines.method, lines.requestUri, credentials);
    lines.authorizationName = TextOf(proxy ? "Proxy-Authorization" : "Authorization");
    lines.authorization = credentials.Written();
}

void SipUserAgent::WriteCredentials(const DigestChallenge& challenge, Text method, Text uri, TextWriter& out) {
    char clientNonce[kMaxSipToken];
    NewToken(clientNonce, sizeof clientNonce, "");
    DigestAnswer answer;
    answer.user = TextOf(m_account.authUser[0] ? m_account.authUser : m_account.user);
    answer.password = TextOf(m_account.password);
    answer.method = method;
    answer.uri = uri;
    answer.clientNonce = TextOf(clientNonce);
    answer.nonceCount = 1;
    WriteDigestCredentials(challenge, answer, out);
}

void SipUserAgent::Problem(const char* text, const char* detail) {
    TextWriter out(m_problem, sizeof m_problem - 1);
    out.Put(text);
    if (detail) out.Put(Slice(TextOf(detail), 0, sizeof m_problem / 2));
    m_problem[out.Overflowed() ? 0 : out.Length()] = 0;
}

}  // namespace Sip
}  // namespace Devices
