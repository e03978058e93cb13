// A serial port behind a network serial server ("rfc2217:HOST:PORT[:BAUD][:FLOW]"): the
// TCP connection of TcpStream carrying Telnet with BINARY, SUPPRESS-GO-AHEAD and the
// COM-PORT-OPTION (ComPortNegotiation.h says what is asked for).
//
// Open connects, sends every request at once and waits kNegotiationWaitMs in all for the
// answers. A server that refuses the option, or never takes it up, fails Open with
// ERROR_NOT_SUPPORTED; requests still unanswered are named in the description and the
// stream goes on. Data bytes are Telnet-escaped both ways; commands and subnegotiations
// in what arrives are consumed, however the network cuts them, and never counted or
// delivered as data. Reads and QueryAvailable wait up to time-out B for data bytes;
// a server that breaks the protocol (an overlong subnegotiation) makes every later
// operation fail with ERROR_INVALID_DATA. What the server sends is held in buffers of
// fixed size.
#pragma once
#include "ComPortNegotiation.h"
#include "TcpStream.h"
#include "TelnetCodec.h"

namespace Devices {

const unsigned long kNegotiationWaitMs = 500;
const unsigned long kRfc2217DataBuffer = 4096;
const unsigned int kMaxRfc2217Description = kMaxHostName + kMaxServiceText + kMaxNegotiationReport + 16;

class Rfc2217Stream : public TcpStream {
public:
    Rfc2217Stream(const PortTarget& target, unsigned long selector);
    // "rfc2217 HOST:PORT", with what went wrong in the negotiation after a colon.
    Kavrel::HRESULT_T GetDescription(wchar_t* buffer, unsigned long capacity) override;

protected:
    Kavrel::HRESULT_T OpenDevice() override;
    void CloseDevice() override;
    Kavrel::HRESULT_T WriteDevice(const unsigned char* data, unsigned long length, unsigned long* written) override;
    Kavrel::HRESULT_T ReadDevice(unsigned char* data, unsigned long capacity, unsigned long* received) override;
    unsigned long AvailableOnDevice() override;
    Kavrel::HRESULT_T DiscardInput() override;

private:
    FlowControl ResolvedFlow() const;
    void ResetSession();
    Kavrel::HRESULT_T Negotiate();
    Kavrel::HRESULT_T SendRaw(const unsigned char* bytes, unsigned long length);
    Kavrel::HRESULT_T SendReplies();
    // One receive within waitMs, decoded into the data buffer.
    Kavrel::HRESULT_T ReceiveAndDecode(unsigned long waitMs);
    // Receives until a data byte is buffered or waitMs have passed.
    Kavrel::HRESULT_T FillWithin(unsigned long waitMs);
    // Takes what the socket holds now, without waiting.
    Kavrel::HRESULT_T TakeWaiting();
    Kavrel::HRESULT_T Fail(Kavrel::HRESULT_T result, const wchar_t* why);
    unsigned long Buffered() const { return m_dataEnd - m_dataStart; }
    void SetDescription(const wchar_t* detail);

    TelnetDecoder m_decoder;
    ComPortNegotiation m_negotiation;
    unsigned char m_data[kRfc2217DataBuffer] = {};
    unsigned long m_dataStart = 0;
    unsigned long m_dataEnd = 0;
    unsigned char m_out[kRfc2217DataBuffer] = {};
    bool m_owesHalfPair = false;  // the second 0xFF of a doubled pair cut by a partial send
    Kavrel::HRESULT_T m_failure = 0;
    wchar_t m_description[kMaxRfc2217Description] = {};
};

}  // namespace Devices
