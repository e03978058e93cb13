// The data side of the modem: carriers sent and received, frames, non-ECM data, TCF.
#include "HdlcFcs.h"
#include "T31Modem.h"

namespace Devices {

namespace {

const unsigned char kDle = 0x10;
const unsigned char kEtx = 0x03;
const unsigned char kSub = 0x1A;           // DLE SUB stands for two DLEs (T.31 clause 8.3.3)
const unsigned char kFinalControl = 0x13;  // the control octet of a carrier's last frame
const unsigned char kDcsCommand = 0x82;    // DCS, without the X bit
const unsigned char kXBit = 0x01;
const unsigned long kV21PreambleMs = 1000;  // T.30 clause 5.3.1: a second of flags ahead of the first frame
const unsigned long kFrameFlagOctets = 2;   // the closing flags counted with each frame
const unsigned long kChunkMs = 40;          // line time per data packet
const unsigned long kMinChunk = 16;
const unsigned long kMaxChunk = 360;     // keeps a datagram with its secondaries in bounds
const unsigned long kLocalTcfMs = 1500;  // T.30 clause 5.3.6.2.1: 1.5 s of zeros

bool IsDcs(const unsigned char* frame, unsigned long length) {
    return length >= 3 && (frame[2] & ~kXBit) == kDcsCommand;
}

}  // namespace

unsigned long T31Modem::LineMs(unsigned long octets) const {
    const unsigned long bps = m_modulation ? m_modulation->bitsPerSecond : 300;
    return m_options.paced ? octets * 8000 / bps : 0;
}

void T31Modem::SendIndicator(IfpIndicator indicator) {
    IfpPacket packet;
    packet.isIndicator = true;
    packet.indicator = indicator;
    m_line.SendIfp(packet);
}

void T31Modem::SendFields(IfpDataType type, const IfpField* fields, unsigned count) {
    IfpPacket packet;
    packet.isIndicator = false;
    packet.dataType = type;
    packet.fieldCount = count;
    for (unsigned i = 0; i < count; ++i) packet.fields[i] = fields[i];
    m_line.SendIfp(packet);
}

// +FTH (or the answer): the carrier, then CONNECT; its preamble is the line's time before it.
void T31Modem::StartSendFrames(const Modulation& modulation, unsigned long nowMs) {
    m_signals.Clear();
    m_carrierIn = false;
    const bool continuing = m_carrierOut && m_carrierOutModulation == &modulation;
    m_modulation = &modulation;
    m_frameLength = 0;
    m_frameOverflow = false;
    m_dle = false;
    if (!continuing) {
        SendIndicator(modulation.training);
        m_carrierOut = true;
        m_carrierOutModulation = &modulation;
    }
    const unsigned long preamble = !continuing && modulation.code == kV21Code && m_options.paced ? kV21PreambleMs : 0;
    SayAt(Result::Connect, nowMs + preamble);
}

void T31Modem::StartSendData(const Modulation& modulation, unsigned long nowMs) {
    m_signals.Clear();
    m_carrierIn = false;
    m_modulation = &modulation;
    m_transmit.Clear();
    m_dle = false;
    m_dataEnded = false;
    m_dataSent = 0;
    m_dataStartMs = nowMs;
    // With TCF kept local (T.38 clause 9.2) the training check stays on each side.
    m_discardData = m_sentDcs && m_media.settings.rateManagement == T38RateManagement::LocalTcf;
    m_sentDcs = false;
    SendIndicator(modulation.training);
    m_carrierOut = true;
    m_carrierOutModulation = &modulation;
    m_state = State::SendData;
    Say(Result::Connect);
}

void T31Modem::StartReceive(const Modulation& modulation, bool frames, unsigned long nowMs, unsigned long waitMs) {
    if (m_carrierOut) SendIndicator(IfpIndicator::NoSignal);
    m_carrierOut = false;
    m_modulation = &modulation;
    m_state = State::WaitCarrier;
    m_waitLimited = waitMs > 0;
    m_waitEndMs = nowMs + waitMs;
    m_receiveFrames = frames;
    if (!frames && m_heardDcs && m_media.settings.rateManagement == T38RateManagement::LocalTcf) {
        m_heardDcs = false;
        m_trainingLeft = modulation.bitsPerSecond / 8 * kLocalTcfMs / 1000;
        m_state = State::LocalTraining;
        m_dataStartMs = nowMs;
        m_dataSent = 0;
        Say(Result::Connect);
    }
}

void T31Modem::TakeSendByte(unsigned char byte, unsigned long nowMs) {
    if (!m_dle) {
        if (byte == kDle) m_dle = true;
        else TakeSendOctet(byte);
        return;
    }
    m_dle = false;
    if (byte == kEtx) {
        if (m_state == State::SendFrames) EndFrame(nowMs);
        else m_dataEnded = true;
    } else if (byte == kDle) {
        TakeSendOctet(kDle);
    } else if (byte == kSub) {
        TakeSendOctet(kDle);
        TakeSendOctet(kDle);
    }
    // DLE and any other octet: no data.
}

void T31Modem::TakeSendOctet(unsigned char octet) {
    if (m_state == State::SendFrames) {
        if (m_frameLength < kMaxHdlcFrame) m_frame[m_frameLength++] = octet;
        else m_frameOverflow = true;
    } else if (!m_dataEnded) {
        m_transmit.Push(octet);
    }
}

// DLE ETX after a frame: the frame goes with its FCS judged good (this end computed it);
// an empty frame ends the carrier.
void T31Modem::EndFrame(unsigned long nowMs) {
    const IfpDataType type = m_modulation->data;
    if (m_frameOverflow) {
        m_frameLength = 0;
        m_frameOverflow = false;
        Say(Result::Error);
        m_state = State::Command;
        return;
    }
    if (m_frameLength == 0) {
        const IfpField end = {IfpFieldType::HdlcSigEnd, nullptr, 0};
        SendFields(type, &end, 1);
        m_carrierOut = false;
        SayAt(Result::Ok, nowMs);
        return;
    }
    const bool final = m_frameLength >= 2 && m_frame[1] == kFinalControl;
    m_sentDcs = IsDcs(m_frame, m_frameLength);
    unsigned char reversed[kMaxHdlcFrame];
    for (unsigned long i = 0; i < m_frameLength; ++i) reversed[i] = ReverseBits(m_frame[i]);
    const IfpField fields[2] = {{IfpFieldType::HdlcData, reversed, m_frameLength},
                                {final ? IfpFieldType::HdlcFcsOkSigEnd : IfpFieldType::HdlcFcsOk, nullptr, 0}};
    SendFields(type, fields, 2);
    const unsigned long lineMs = LineMs(m_frameLength + kFcsOctets + kFrameFlagOctets);
    m_frameLength = 0;
    if (final) m_carrierOut = false;
    SayAt(final ? Result::Ok : Result::Connect, nowMs + lineMs);
}

// Non-ECM data leaves in packets of about kChunkMs each, no sooner than the line would
// have sent the octets before them.
void T31Modem::SendDueData(unsigned long nowMs) {
    const unsigned long perSecond = m_modulation->bitsPerSecond / 8;
    unsigned long chunk = perSecond * kChunkMs / 1000;
    chunk = chunk < kMinChunk ? kMinChunk : chunk > kMaxChunk ? kMaxChunk : chunk;
    for (;;) {
        const unsigned long dueMs = m_dataStartMs + LineMs(m_dataSent);
        if (static_cast<long>(nowMs - dueMs) < 0) return;
        if (m_transmit.Empty() && !m_dataEnded) return;  // the application is behind
        if (m_transmit.Size() < chunk && !m_dataEnded && !m_options.paced) return;
        unsigned char octets[kMaxChunk];
        const unsigned long n = m_transmit.Pop(octets, chunk);
        for (unsigned long i = 0; i < n; ++i) octets[i] = ReverseBits(octets[i]);
        const bool last = m_dataEnded && m_transmit.Empty();
        if (!m_discardData && (n > 0 || last)) {
            IfpField fields[2];
            unsigned count = 0;
            if (n > 0) fields[count++] = {IfpFieldType::T4NonEcmData, octets, n};
            if (last) fields[count++] = {IfpFieldType::T4NonEcmSigEnd, nullptr, 0};
            SendFields(m_modulation->data, fields, count);
        }
        m_dataSent += n;
        if (last) {
            m_carrierOut = false;
            SayAt(Result::Ok, m_dataStartMs + LineMs(m_dataSent));
            return;
        }
    }
}

void T31Modem::AbortReceive() {
    if (m_state == State::ReceiveData || m_state == State::LocalTraining) {
        const unsigned char end[2] = {kDle, kEtx};
        m_output.Push(end, 2);
    }
    m_state = State::Command;
    Say(Result::Ok);
}

void T31Modem::DeliverSignals(unsigned long nowMs) {
    if (m_state == State::Silence) {
        if (static_cast<long>(nowMs - m_waitEndMs) >= 0) {
            m_state = State::Command;
            Say(Result::Ok);
        }
        return;
    }
    if (m_state == State::LocalTraining) {
        DeliverLocalTraining(nowMs);
        return;
    }
    const bool frames = m_receiveFrames;
    SignalRecord record;
    while ((m_state == State::WaitCarrier || m_state == State::ReceiveFrame || m_state == State::ReceiveData) &&
           m_signals.Peek(record)) {
        if (m_state == State::WaitCarrier) {
            if (record.kind == SignalKind::Carrier || (m_carrierIn && record.kind != SignalKind::CarrierEnd)) {
                const IfpDataType type =
                    record.kind == SignalKind::Carrier ? static_cast<IfpDataType>(record.value) : m_carrierInType;
                if (type != m_modulation->data) {
                    // Another modulation is on the line: the application asks again (T.31 +FCERROR).
                    m_state = State::Command;
                    Say(Result::FcError);
                    return;
                }
                if (record.kind == SignalKind::Carrier) m_signals.Pop();
                m_carrierIn = true;
                m_carrierInType = type;
                m_state = frames ? State::ReceiveFrame : State::ReceiveData;
                Say(Result::Connect);
                continue;
            }
            m_signals.Pop();
            SignalRecord next;
            const bool newCarrier = m_signals.Peek(next) && next.kind == SignalKind::Carrier;
            if (m_carrierIn && m_carrierInType == m_modulation->data && !newCarrier) {
                // The carrier asked for again has ended, and no other has begun: T.31's +FRH says so.
                m_carrierIn = false;
                m_state = State::Command;
                Say(Result::NoCarrier);
                return;
            }
            m_carrierIn = false;
            continue;  // the end of a carrier nobody asked for, or one a new carrier follows
        }
        if (record.kind == SignalKind::Carrier) {
            // A new carrier without the old one's end: the old one ended.
            m_carrierIn = false;
            m_state == State::ReceiveData ? AbortReceive() : (m_state = State::Command, Say(Result::NoCarrier));
            return;
        }
        if (record.kind == SignalKind::CarrierEnd) {
            m_signals.Pop();
            m_carrierIn = false;
            if (m_state == State::ReceiveData) {
                const unsigned char end[2] = {kDle, kEtx};
                m_output.Push(end, 2);
            }
            m_state = State::Command;
            Say(Result::NoCarrier);
            return;
        }
        const bool delivered = m_state == State::ReceiveFrame ? DeliverFrame(record) : DeliverData(record);
        if (!delivered) return;  // the application has not read enough yet
        m_signals.Pop();
    }
    if (m_state == State::WaitCarrier && m_waitLimited && static_cast<long>(nowMs - m_waitEndMs) >= 0) {
        m_state = State::Command;
        Say(Result::NoCarrier);
    }
}

// A frame of a data-less kind is skipped; a frame goes out whole, with its FCS, DLE ETX and
// OK or ERROR, or waits until the application has read room for it.
bool T31Modem::DeliverFrame(const SignalRecord& record) {
    if (record.kind != SignalKind::Frame) return true;
    unsigned char frame[kMaxHdlcFrame + kFcsOctets];
    m_signals.CopyPayload(record, 0, frame, record.length);
    ComputeFcs(frame, record.length, frame + record.length);
    const unsigned long worst = 2 * (record.length + kFcsOctets) + 2 + 16;
    if (m_output.Free() < worst) return false;
    PutShielded(frame, record.length + kFcsOctets);
    const unsigned char end[2] = {kDle, kEtx};
    m_output.Push(end, 2);
    const bool good = record.value != 0;
    m_heardDcs = good && IsDcs(frame, record.length);
    m_state = State::Command;
    Say(good ? Result::Ok : Result::Error);
    return true;
}

bool T31Modem::DeliverData(const SignalRecord& record) {
    if (record.kind != SignalKind::Data) return true;  // HDLC at an image rate read as data: nothing
    if (m_output.Free() < 2 * record.length) return false;
    unsigned char chunk[1024];
    for (unsigned long done = 0; done < record.length;) {
        const unsigned long n = record.length - done < sizeof chunk ? record.length - done : sizeof chunk;
        m_signals.CopyPayload(record, done, chunk, n);
        PutShielded(chunk, n);
        done += n;
    }
    return true;
}

// TCF the far end checked on its own side: zeros at the line's rate, then the carrier's end.
void T31Modem::DeliverLocalTraining(unsigned long nowMs) {
    const unsigned long due = m_options.paced ? (nowMs - m_dataStartMs) * (m_modulation->bitsPerSecond / 8) / 1000
                                              : m_trainingLeft + m_dataSent;
    unsigned char zeros[256] = {};
    while (m_trainingLeft > 0 && m_dataSent < due && m_output.Free() >= sizeof zeros + 16) {
        unsigned long n = m_trainingLeft < sizeof zeros ? m_trainingLeft : sizeof zeros;
        m_output.Push(zeros, n);
        m_trainingLeft -= n;
        m_dataSent += n;
    }
    if (m_trainingLeft == 0) {
        const unsigned char end[2] = {kDle, kEtx};
        m_output.Push(end, 2);
        m_state = State::Command;
        Say(Result::NoCarrier);
    }
}

void T31Modem::PutShielded(const unsigned char* data, unsigned long length) {
    for (unsigned long i = 0; i < length; ++i) {
        if (data[i] == kDle) m_output.Push(kDle);
        m_output.Push(data[i]);
    }
}

}  // namespace Devices
