// A small SIP user agent over UDP for one fax line (RFC 3261): one call at a time, placed
// (INVITE with an offer of T.38, CANCEL, ACK, BYE) or taken (RING until the application
// answers, 200 with the answer, BYE either way); digest authentication answered (401 and
// 407); REGISTER with its refresh, so that calls reach this end through a registrar. A call
// or re-INVITE that offers no T.38 is refused with 488 Not Acceptable Here: there is no
// audio modem here.
//
// It does no waiting of its own: received datagrams and the clock are fed in (Receive,
// RunTimers) and it sends through SipSystem, so the same code runs over Winsock and over
// the unit tests' scripted network.
#pragma once
#include "../t38/CallControl.h"
#include "Digest.h"
#include "SipMessage.h"
#include "SipOutgoing.h"
#include "SipRetransmission.h"
#include "SipSystem.h"
#include "T38Sdp.h"

namespace Devices {
namespace Sip {

const unsigned long kMaxSipName = 64;  // user names, passwords, numbers
const unsigned long kMaxSipHost = 128;
const unsigned long kMaxSipUri = 256;   // URIs and whole From/To values
const unsigned long kMaxSipToken = 64;  // tags, branches, Call-IDs
const unsigned long kDefaultRingSeconds = 60;
const unsigned long kRegisterRetryMs = 30000;  // after a failed REGISTER
const unsigned long kMaxSipProblem = 160;

// Who this end is and where its server is (the port name's parts).
struct SipAccount {
    char user[kMaxSipName] = "fax";   // this end's user in From and Contact, and what it registers
    char authUser[kMaxSipName] = {};  // the digest user name; empty: user
    char password[kMaxSipName] = {};  // empty: challenges are not answered
    char domain[kMaxSipHost] = {};    // the server (proxy, registrar or the far end itself)
    unsigned long serverPort = 5060;
    unsigned long registerSeconds = 0;                // 0: no REGISTER
    unsigned long ringSeconds = kDefaultRingSeconds;  // an outgoing call unanswered after this: NO ANSWER
};

enum class CallPhase {
    Idle,
    Calling,    // INVITE sent, nothing heard yet
    Ringing,    // a provisional answer came
    Connected,  // the call is up; Media() holds the far end
    Incoming,   // an INVITE waits for the application's answer
    Answering,  // 200 sent, waiting for the ACK
    Ending,     // CANCEL or BYE sent, or a late answer being ended
    Ended,      // the far end ended the call, or it did not come about: Outcome() says how
};

class SipUserAgent {
public:
    SipUserAgent(SipSystem& system, const SipAccount& account);
    SipUserAgent(const SipUserAgent&) = delete;
    SipUserAgent& operator=(const SipUserAgent&) = delete;

    // Resolves the server and registers when the account asks for it; false when the server
    // is not an address.
    bool Start();

    // Places a call to number offering media's local port and settings: Calling, then
    // Connected or Ended. False, with Outcome() Error, when no INVITE can be made.
    bool Dial(const char* number, const T38Endpoint& media);
    // Answers the Incoming call with media's local port and what this end supports.
    bool Answer(const T38Endpoint& media);
    // Ends whatever call there is (CANCEL, BYE or a refusal) and forgets it: Idle or Ending.
    void HangUp();

    void Receive(const unsigned char* bytes, unsigned long length, const T38Address& from);
    void RunTimers();
    // Milliseconds until RunTimers has something to do (RING checks need no timer).
    unsigned long MsUntilDue() const;

    CallPhase Phase() const { return m_phase; }
    CallResult Outcome() const { return m_outcome; }
    // The far end's UDPTL address and the settings both ends agreed on (Connected).
    const T38Endpoint& Media() const { return m_media; }
    bool Registered() const { return m_registered; }
    // The last thing that went wrong, in English (empty when nothing did).
    const char* LastProblem() const { return m_problem; }

private:
    struct Dialog {
        char callId[kMaxSipToken] = {};
        char localTag[kMaxSipToken] = {};
        char local[kMaxSipUri] = {};         // our From (as caller) or To (as called) value, with our tag
        char remote[kMaxSipUri] = {};        // theirs, with their tag once known
        char requestUri[kMaxSipUri] = {};    // of the INVITE (CANCEL and the ACK of a refusal reuse it)
        char remoteTarget[kMaxSipUri] = {};  // the far end's Contact
        char routes[kMaxRoutes][kMaxSipUri] = {};
        unsigned long routeCount = 0;
        char inviteBranch[kMaxSipToken] = {};
        unsigned long inviteCSeq = 0;
        unsigned long localCSeq = 0;
        T38Address peer;            // where requests inside the dialog go
        bool provisional = false;   // as caller: a 1xx came (CANCEL may go)
        bool answered = false;      // as caller: a 2xx came and was acknowledged
        bool cancelWanted = false;  // hung up before any 1xx: CANCEL when one comes
        bool ringTimedOut = false;
        bool cancelled = false;  // CANCEL sent: the INVITE is given up at cancelDeadline
        unsigned long cancelDeadline = 0;
        unsigned long ringDeadline = 0;
        unsigned long authTries = 0;
    };

    // Requests.
    void StartRegister(const DigestChallenge* challenge, bool proxy);
    bool SendInvite(const DigestChallenge* challenge, bool proxy);
    void SendCancel();
    void SendBye();
    void SendAckForRefusal(const SipMessage& response);
    void SendAckForAnswer();
    void FillInDialogRequest(RequestLines& lines, const char* method, char* via, unsigned long viaSize);

    // Responses received.
    void OnResponse(const SipMessage& response);
    void OnInviteResponse(const SipMessage& response);
    void OnInviteAccepted(const SipMessage& response);
    void OnInviteRefused(const SipMessage& response);
    void OnRegisterResponse(const SipMessage& response);
    void OnRequestResponse(const SipMessage& response);

    // Requests received.
    void OnRequest(const SipMessage& request, const T38Address& from);
    void OnInvite(const SipMessage& request, const T38Address& from);
    void OnReInvite(const SipMessage& request, const T38Address& from);
    void OnAck(const SipMessage& request);
    void OnCancel(const SipMessage& request, const T38Address& from);
    void OnBye(const SipMessage& request, const T38Address& from);
    void Respond(const SipMessage& request, const T38Address& to, const ResponseLines& lines);
    // 200 to a request of a call or transaction of ours, 481 to one of none.
    void RespondKnown(const SipMessage& request, const T38Address& to, bool known);
    void RespondToInvite(const ResponseLines& lines, bool final);
    bool InDialog(const SipMessage& request) const;
    bool IsIncomingInvite(const SipMessage& request) const;

    // Descriptions.
    bool TakeOffer(const SipMessage& request, T38Attributes* offered, T38Address* remote, long* index);
    bool TakeAnswer(Text body);
    // The answer's terms for offered, with what this end supports, into the media's settings.
    void TakeTerms(const T38Attributes& offered);
    void WriteAnswer(TextWriter& out);

    // Pieces.
    void NewToken(char* token, unsigned long size, const char* prefix);
    void WriteVia(const char* branch, char* via, unsigned long size);
    void WriteContact(char* contact, unsigned long size);
    bool ResolveUri(Text uri, T38Address* address);
    void TakeRoutes(const SipMessage& message, bool reverse);
    bool AnswerChallenge(const SipMessage& response, DigestChallenge* challenge, bool* proxy, unsigned long* tries);
    void WriteCredentials(const DigestChallenge& challenge, Text method, Text uri, TextWriter& out);
    void AddCredentials(const DigestChallenge& challenge, bool proxy, char* buffer, unsigned long size,
                        RequestLines& lines);
    void Finish(CallResult outcome);
    void Problem(const char* text, const char* detail = nullptr);
    void Send(Text message, const T38Address& to);

    SipSystem& m_system;
    SipAccount m_account;
    T38Address m_server;
    T38Address m_local;
    char m_localText[16] = {};

    CallPhase m_phase = CallPhase::Idle;
    CallResult m_outcome = CallResult::NoCarrier;
    T38Endpoint m_media;
    T38Attributes m_supported;  // what this end offers or answers with (the modem's settings)
    T38Attributes m_answered;   // the terms of this end's last answer
    Dialog m_dialog;
    SdpOrigin m_origin;
    SessionDescription m_offer;  // the incoming call's offer
    long m_offerIndex = -1;

    SipRetransmission m_invite;       // our INVITE, or our final answer to one
    bool m_inviteIsAnswer = false;    // m_invite holds our answer (an ACK ends it), not our INVITE
    SipRetransmission m_request;      // our CANCEL or BYE
    SipRetransmission m_ack;          // our ACK to a 2xx, sent again with each 2xx again
    SipRetransmission m_provisional;  // our 180, sent again with each INVITE again
    char m_requestBranch[kMaxSipToken] = {};
    SipMessage m_incoming;  // the INVITE being answered
    T38Address m_incomingFrom;
    SipMessage m_received;
    const unsigned char* m_datagram = nullptr;  // the datagram being received
    unsigned long m_datagramLength = 0;

    SipRetransmission m_register;
    char m_registerCallId[kMaxSipToken] = {};
    char m_registerTag[kMaxSipToken] = {};
    char m_registerBranch[kMaxSipToken] = {};
    unsigned long m_registerCSeq = 0;
    unsigned long m_registerTries = 0;
    unsigned long m_registerAt = 0;
    bool m_registerDue = false;
    bool m_registered = false;

    unsigned long m_counter = 0;
    char m_problem[kMaxSipProblem] = {};
    char m_scratch[kMaxSipMessage] = {};
    char m_body[kMaxSipMessage / 2] = {};
};

}  // namespace Sip
}  // namespace Devices
