// What the T.38 line brought, turned into what a modem hears: carriers of a modulation
// starting and ending, whole HDLC frames with their FCS judged, non-ECM data, in the
// order they came, each octet in the Class 1 application's bit order. IFP packets lost
// for good damage the frame they fell into; a carrier whose packets stop coming ends after
// kCarrierLossMs. Bounded: what does not fit the queue is dropped and counted.
#pragma once
#include "ByteRing.h"
#include "IfpPacket.h"

namespace Devices {

enum class SignalKind : unsigned char {
    Carrier,  // value: the IfpDataType of the modulation
    Frame,    // value: 1 with a good FCS, 0 with a bad one; the frame's octets follow
    Data,     // non-ECM data octets
    CarrierEnd,
};

struct SignalRecord {
    SignalKind kind = SignalKind::CarrierEnd;
    unsigned char value = 0;
    unsigned long length = 0;  // octets that follow the record in the queue
};

const unsigned long kSignalQueueBytes = 256 * 1024;
const unsigned long kMaxHdlcFrame = 520;  // an ECM frame of 256 octets and room to spare
const unsigned long kSignalHeaderBytes = 4;
const unsigned long kCarrierLossMs = 4000;  // no packet for this long ends a carrier

class LineSignals {
public:
    void OnIfp(const IfpPacket& packet, unsigned long nowMs);
    void OnLost();
    void Tick(unsigned long nowMs);
    void Clear();

    // The oldest record, if any; its octets through CopyPayload, then Pop.
    bool Peek(SignalRecord& record) const;
    void CopyPayload(const SignalRecord& record, unsigned long offset, unsigned char* out, unsigned long count) const;
    void Pop();

    unsigned long Dropped() const { return m_dropped; }

private:
    void StartCarrier(IfpDataType type);
    void EndCarrier();
    void EndFrame(bool fcsOk);
    void TakeField(const IfpField& field);
    void Push(SignalKind kind, unsigned char value, const unsigned char* data, unsigned long length);

    ByteRing<kSignalQueueBytes> m_queue;
    unsigned char m_frame[kMaxHdlcFrame] = {};
    unsigned long m_frameLength = 0;
    bool m_frameDamaged = false;
    bool m_carrier = false;
    IfpDataType m_carrierType = IfpDataType::V21;
    unsigned long m_lastPacketMs = 0;
    unsigned long m_dropped = 0;
};

}  // namespace Devices
