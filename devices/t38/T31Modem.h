// A Class 1 fax modem (ITU-T T.31) whose line is T.38: the application's side speaks AT
// commands, result codes and DLE-shielded data; the line's side is IFP packets. HDLC at
// V.21 and at every image rate goes as T.38 HDLC data, the FCS added on sending (the
// frame's end says hdlc-fcs-OK) and given to the application after each received frame;
// non-ECM data goes as t4-non-ecm-data. Octets are reversed between the two bit orders.
// With the line paced, results come when the line would have sent what they answer and
// non-ECM data leaves at the modulation's rate.
//
// Plain code without the system: the owner feeds the application's bytes, the line's
// packets and the time, and asks what is due; the unit tests drive it as the stream does.
#pragma once
#include "ByteRing.h"
#include "CallControl.h"
#include "LineSignals.h"
#include "Modulations.h"

namespace Devices {

// Where the modem's packets go (the UDPTL sender).
class IfpLine {
public:
    virtual void SendIfp(const IfpPacket& packet) = 0;

protected:
    ~IfpLine() = default;
};

const unsigned long kModemInputBytes = 16 * 1024;     // application bytes not taken yet
const unsigned long kModemOutputBytes = 64 * 1024;    // bytes for the application not read yet
const unsigned long kModemTransmitBytes = 16 * 1024;  // non-ECM data waiting for its line time
const unsigned kMaxCommandLine = 256;
const unsigned kMaxDialString = 64;

struct T31Options {
    bool paced = true;             // results and non-ECM data at the line's speed
    T38Settings settings;          // what this end offers to a call
    unsigned short localPort = 0;  // the UDPTL port, for the call's offer
};

class T31Modem {
public:
    T31Modem(IfpLine& line, CallControl& call, const T31Options& options);

    // Takes what fits of the application's bytes; how many.
    unsigned long FromApplication(const unsigned char* data, unsigned long length, unsigned long nowMs);
    unsigned long ToApplication(unsigned char* out, unsigned long capacity);
    unsigned long WaitingForApplication() const { return m_output.Size(); }

    void FromLine(const IfpPacket& packet, unsigned long nowMs);
    void LineLost() { m_signals.OnLost(); }

    // Runs what is due at nowMs; the milliseconds until something else will be (at most maxMs).
    unsigned long Tick(unsigned long nowMs, unsigned long maxMs);

    bool InCall() const { return m_inCall; }
    const T38Endpoint& Media() const { return m_media; }
    unsigned long DroppedSignals() const { return m_signals.Dropped(); }

private:
    enum class State {
        Command,
        AwaitResult,    // a result due at m_dueMs (paced frames, silences, the end of data)
        SendFrames,     // after CONNECT of +FTH: frame octets until DLE ETX
        SendData,       // after CONNECT of +FTM: data until DLE ETX, sent at the line's rate
        WaitCarrier,    // +FRH/+FRM (or a dial) before CONNECT
        ReceiveFrame,   // after CONNECT of +FRH: the frame's octets
        ReceiveData,    // after CONNECT of +FRM: data until the carrier ends
        LocalTraining,  // after CONNECT of +FRM for a TCF the far end does not send
        Silence,        // +FRS: waiting for the line to be quiet
    };
    enum class Result { Ok, Connect, Ring, NoCarrier, Error, Busy, NoAnswer, FcError };

    // Commands.
    void TakeCommandByte(unsigned char byte, unsigned long nowMs);
    void RunCommandLine(unsigned long nowMs);
    bool RunCommand(const char*& at, unsigned long nowMs, bool& lineEnds);
    bool RunExtended(const char*& at, unsigned long nowMs, bool& lineEnds);
    bool RunFaxCommand(const char* name, const char*& at, unsigned long nowMs, bool& lineEnds);
    void Dial(const char* number, unsigned long nowMs);
    void Answer(unsigned long nowMs);
    void HangUp();
    void Reset();

    // Data phases.
    void StartSendFrames(const Modulation& modulation, unsigned long nowMs);
    void StartSendData(const Modulation& modulation, unsigned long nowMs);
    void StartReceive(const Modulation& modulation, bool frames, unsigned long nowMs, unsigned long waitMs);
    void TakeSendByte(unsigned char byte, unsigned long nowMs);
    void TakeSendOctet(unsigned char octet);
    void EndFrame(unsigned long nowMs);
    void SendDueData(unsigned long nowMs);
    void DeliverSignals(unsigned long nowMs);
    bool DeliverFrame(const SignalRecord& record);
    bool DeliverData(const SignalRecord& record);
    void DeliverLocalTraining(unsigned long nowMs);
    void AbortReceive();

    // Output.
    void Say(Result result);
    void SayAt(Result result, unsigned long dueMs);
    void Info(const char* text);
    void PutText(const char* text);
    void PutShielded(const unsigned char* data, unsigned long length);
    void SendIndicator(IfpIndicator indicator);
    void SendFields(IfpDataType type, const IfpField* fields, unsigned count);
    unsigned long LineMs(unsigned long octets) const;

    IfpLine& m_line;
    CallControl& m_call;
    T31Options m_options;
    T38Endpoint m_media;
    bool m_inCall = false;

    ByteRing<kModemInputBytes> m_input;
    ByteRing<kModemOutputBytes> m_output;
    ByteRing<kModemTransmitBytes> m_transmit;
    LineSignals m_signals;

    State m_state = State::Command;
    bool m_echo = true;
    bool m_verbose = true;
    bool m_quiet = false;
    bool m_adaptiveReceive = false;
    char m_commandLine[kMaxCommandLine] = {};
    unsigned m_commandLength = 0;
    bool m_commandOverflow = false;

    const Modulation* m_modulation = nullptr;
    bool m_carrierOut = false;  // this end's carrier is on (between frames of one +FTH)
    const Modulation* m_carrierOutModulation = nullptr;
    bool m_carrierIn = false;  // the far end's carrier was reported and is on
    IfpDataType m_carrierInType = IfpDataType::V21;
    bool m_receiveFrames = false;  // the reception waited for is of frames (+FRH), not data
    bool m_dle = false;
    unsigned char m_frame[kMaxHdlcFrame] = {};
    unsigned long m_frameLength = 0;
    bool m_frameOverflow = false;
    bool m_dataEnded = false;
    bool m_discardData = false;  // TCF kept local: paced, never sent
    unsigned long m_dataStartMs = 0;
    unsigned long m_dataSent = 0;  // octets of this carrier on the line (or discarded)
    unsigned long m_dueMs = 0;
    unsigned long m_waitEndMs = 0;
    bool m_waitLimited = false;
    Result m_dueResult = Result::Ok;
    bool m_sentDcs = false;   // the last frame sent was a DCS: the next +FTM is TCF
    bool m_heardDcs = false;  // the last frame heard was a DCS: the next +FRM is TCF
    unsigned long m_nextRingMs = 0;
    unsigned long m_trainingLeft = 0;  // local TCF octets still to give
};

}  // namespace Devices
