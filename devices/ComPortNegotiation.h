// The client side of the COM-PORT-OPTION (a serial line's settings over Telnet): the
// requests that open a session, the bookkeeping of the server's answers, and the replies
// the client owes to the server's own negotiation. It sees the line only through the
// Telnet decoder's events and byte buffers, so the tests drive it without a network.
//
// Opening requests, sent at once: WILL and DO BINARY, WILL and DO SUPPRESS-GO-AHEAD,
// WILL COM-PORT-OPTION, then SET-BAUDRATE, SET-DATASIZE 8, SET-PARITY none,
// SET-STOPSIZE 1, SET-CONTROL for the flow control, SET-CONTROL DTR on, SET-CONTROL RTS on.
// Every option the server offers or asks for beyond these is refused, and no reply is
// ever sent twice, so two parties cannot talk each other into a loop.
#pragma once
#include "PortName.h"
#include "TelnetCodec.h"

namespace Devices {

// The longest opening request (every request, with a baud rate of four 0xFF bytes doubled).
const unsigned long kMaxOpeningRequest = 128;
// Every reply the client can owe in a session: one per verb and option.
const unsigned long kMaxOwedReplies = 4 * 256 * 3;
// Room for what the description says about the negotiation.
const unsigned int kMaxNegotiationReport = 512;

class ComPortNegotiation : public TelnetListener {
public:
    // flow: Hardware, XonXoff or None (the selector already resolved).
    ComPortNegotiation(unsigned long baudRate, FlowControl flow);

    // The opening requests into out[kMaxOpeningRequest]; returns their length.
    unsigned long WriteOpeningRequest(unsigned char* out) const;
    // Replies owed since the last call, into out[capacity]; returns their length.
    unsigned long TakeReplies(unsigned char* out, unsigned long capacity);

    // The server agreed to COM-PORT-OPTION (DO), refused it (DONT), or neither yet.
    bool Accepted() const { return m_accepted; }
    bool Refused() const { return m_refused; }
    // Nothing more to wait for: every request has an answer, or the option was refused.
    bool Settled() const;
    // What went wrong, for the description: e.g. "SET-CONTROL unanswered (DTR on, RTS on)";
    // empty when every request got its answer.
    void DescribeUnanswered(wchar_t* out, unsigned int capacity) const;

    // TelnetListener
    void OnNegotiation(unsigned char verb, unsigned char option) override;
    void OnSubnegotiation(unsigned char option, const unsigned char* content, unsigned long length) override;

    // COM-PORT-OPTION commands (the server answers with the command plus kAnswerOffset).
    static const unsigned char kSetBaudRate = 1;
    static const unsigned char kSetDataSize = 2;
    static const unsigned char kSetParity = 3;
    static const unsigned char kSetStopSize = 4;
    static const unsigned char kSetControl = 5;
    static const unsigned char kAnswerOffset = 100;

private:
    struct Request {
        unsigned char verb;      // WILL or DO for an option; SB for a COM-PORT-OPTION command
        unsigned char code;      // the option, or the command
        unsigned char value[4];  // the command's value, most significant byte first
        unsigned char valueLength;
        const wchar_t* name;
        const wchar_t* detail;  // shown in brackets, or null
        bool answered;
        bool refused;  // answered with DONT or WONT
    };
    static const unsigned int kRequests = 12;

    void AnswerOption(unsigned char verb, unsigned char option);
    void Owe(unsigned char verb, unsigned char option);
    Request* FindOption(unsigned char verb, unsigned char option);
    Request* FindCommand(unsigned char command, unsigned char value);

    Request m_requests[kRequests];
    bool m_accepted = false;
    bool m_refused = false;
    unsigned char m_owedSent[4][32] = {};  // per verb, a bit per option: that reply went out
    unsigned char m_replies[kMaxOwedReplies] = {};
    unsigned long m_replyLength = 0;
};

}  // namespace Devices
