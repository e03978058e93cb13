// The Telnet layer of a network serial line: received bytes are split into data and
// Telnet commands by a state machine that keeps its place across reads, so a command or
// a subnegotiation cut anywhere by the network arrives whole; sent data has every 0xFF
// doubled. Nothing here allocates: a subnegotiation longer than kMaxSubnegotiation is a
// protocol failure, not a growing buffer. The code uses no system calls, so the tests
// compile it as it is.
#pragma once

namespace Devices {

namespace Telnet {
const unsigned char kIac = 255;
const unsigned char kDont = 254;
const unsigned char kDo = 253;
const unsigned char kWont = 252;
const unsigned char kWill = 251;
const unsigned char kSubnegotiationBegin = 250;
const unsigned char kSubnegotiationEnd = 240;

const unsigned char kOptionBinary = 0;
const unsigned char kOptionSuppressGoAhead = 3;
const unsigned char kOptionComPort = 44;
}  // namespace Telnet

// The longest subnegotiation content taken (a COM-PORT-OPTION answer has at most five bytes;
// the room is for signatures and options of other kinds).
const unsigned long kMaxSubnegotiation = 256;

// What the decoder finds besides data.
class TelnetListener {
public:
    // WILL, WONT, DO or DONT for an option.
    virtual void OnNegotiation(unsigned char verb, unsigned char option) = 0;
    // A whole subnegotiation: its content between "IAC SB option" and "IAC SE", undoubled.
    virtual void OnSubnegotiation(unsigned char option, const unsigned char* content, unsigned long length) = 0;

protected:
    ~TelnetListener() = default;
};

class TelnetDecoder {
public:
    // Decodes length received bytes, reporting commands to listener; the data bytes go
    // to data, which may be raw itself (data never runs ahead of raw). Returns the number
    // of data bytes. Once Failed, nothing more is decoded.
    unsigned long Decode(const unsigned char* raw, unsigned long length, unsigned char* data, TelnetListener& listener);
    // A subnegotiation grew past kMaxSubnegotiation.
    bool Failed() const { return m_state == State::Failed; }
    // Back to the start of a stream.
    void Reset();

private:
    enum class State { Data, Command, Option, SubnegotiationOption, Subnegotiation, SubnegotiationCommand, Failed };

    // One byte in each state; true when it is a data byte.
    bool Take(unsigned char byte, TelnetListener& listener);
    void TakeCommand(unsigned char byte);
    void TakeSubnegotiationByte(unsigned char byte);
    void AppendSubnegotiation(unsigned char byte);
    void TakeSubnegotiationCommand(unsigned char byte, TelnetListener& listener);

    State m_state = State::Data;
    unsigned char m_verb = 0;
    unsigned char m_subnegotiationOption = 0;
    unsigned char m_subnegotiation[kMaxSubnegotiation] = {};
    unsigned long m_subnegotiationLength = 0;
};

// Copies data to out[capacity] with every 0xFF doubled, stopping before a byte whose
// encoding does not fit (so a doubled pair is never cut). Returns the bytes written to
// out; *consumed is the number of data bytes they encode.
unsigned long EncodeTelnetData(const unsigned char* data, unsigned long length, unsigned char* out,
                               unsigned long capacity, unsigned long* consumed);

// Of the first consumed data bytes, how many went out whole when only sentRaw bytes of
// their encoding were sent; *cutPair is true when the last of them is a 0xFF of which
// only the first half went (it counts as sent, and the other half is still owed).
unsigned long DataBytesSent(const unsigned char* data, unsigned long consumed, unsigned long sentRaw, bool* cutPair);

}  // namespace Devices
