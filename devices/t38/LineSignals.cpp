#include "LineSignals.h"

#include "HdlcFcs.h"
#include "Modulations.h"

namespace Devices {

namespace {
const unsigned long kMaxDataChunk = 1024;  // non-ECM octets reversed at a time
}  // namespace

void LineSignals::Clear() {
    m_queue.Clear();
    m_frameLength = 0;
    m_frameDamaged = false;
    m_carrier = false;
}

void LineSignals::Push(SignalKind kind, unsigned char value, const unsigned char* data, unsigned long length) {
    const unsigned char header[kSignalHeaderBytes] = {static_cast<unsigned char>(kind), value,
                                                      static_cast<unsigned char>(length >> 8),
                                                      static_cast<unsigned char>(length & 0xFF)};
    if (m_queue.Free() < kSignalHeaderBytes + length) {
        ++m_dropped;
        return;
    }
    m_queue.Push(header, kSignalHeaderBytes);
    m_queue.Push(data, length);
}

void LineSignals::StartCarrier(IfpDataType type) {
    if (m_carrier) EndCarrier();
    m_carrier = true;
    m_carrierType = type;
    m_frameLength = 0;
    m_frameDamaged = false;
    Push(SignalKind::Carrier, static_cast<unsigned char>(type), nullptr, 0);
}

void LineSignals::EndCarrier() {
    if (!m_carrier) return;
    if (m_frameLength > 0) EndFrame(false);
    m_carrier = false;
    Push(SignalKind::CarrierEnd, 0, nullptr, 0);
}

void LineSignals::EndFrame(bool fcsOk) {
    if (m_frameLength > 0) {
        Push(SignalKind::Frame, fcsOk && !m_frameDamaged ? 1 : 0, m_frame, m_frameLength);
    }
    m_frameLength = 0;
    m_frameDamaged = false;
}

void LineSignals::TakeField(const IfpField& field) {
    switch (field.type) {
        case IfpFieldType::HdlcData:
            for (unsigned long i = 0; i < field.length; ++i) {
                if (m_frameLength == kMaxHdlcFrame) {
                    m_frameDamaged = true;
                    break;
                }
                m_frame[m_frameLength++] = ReverseBits(field.data[i]);
            }
            return;
        case IfpFieldType::HdlcFcsOk: EndFrame(true); return;
        case IfpFieldType::HdlcFcsBad: EndFrame(false); return;
        case IfpFieldType::HdlcFcsOkSigEnd:
            EndFrame(true);
            EndCarrier();
            return;
        case IfpFieldType::HdlcFcsBadSigEnd:
        case IfpFieldType::HdlcSigEnd:
            EndFrame(false);
            EndCarrier();
            return;
        case IfpFieldType::T4NonEcmData:
        case IfpFieldType::T4NonEcmSigEnd: {
            unsigned char chunk[kMaxDataChunk];
            for (unsigned long done = 0; done < field.length;) {
                unsigned long n = field.length - done < kMaxDataChunk ? field.length - done : kMaxDataChunk;
                for (unsigned long i = 0; i < n; ++i) chunk[i] = ReverseBits(field.data[done + i]);
                Push(SignalKind::Data, 0, chunk, n);
                done += n;
            }
            if (field.type == IfpFieldType::T4NonEcmSigEnd) EndCarrier();
            return;
        }
        default: return;  // V.8 and V.34 messages: no such modem here
    }
}

void LineSignals::OnIfp(const IfpPacket& packet, unsigned long nowMs) {
    m_lastPacketMs = nowMs;
    if (packet.isIndicator) {
        if (packet.indicator == IfpIndicator::NoSignal) {
            EndCarrier();
            return;
        }
        // CNG, CED, V.8 and V.34 signals carry nothing a Class 1 modem reports.
        if (const Modulation* m = ModulationOfTraining(packet.indicator)) StartCarrier(m->data);
        return;
    }
    // Data of a modulation whose indicator was lost starts its carrier all the same.
    if (!m_carrier || m_carrierType != packet.dataType) {
        if (!ModulationOfData(packet.dataType)) return;
        StartCarrier(packet.dataType);
    }
    for (unsigned i = 0; i < packet.fieldCount; ++i) TakeField(packet.fields[i]);
}

void LineSignals::OnLost() {
    if (m_carrier) m_frameDamaged = true;
}

void LineSignals::Tick(unsigned long nowMs) {
    if (m_carrier && nowMs - m_lastPacketMs >= kCarrierLossMs) EndCarrier();
}

bool LineSignals::Peek(SignalRecord& record) const {
    if (m_queue.Size() < kSignalHeaderBytes) return false;
    record.kind = static_cast<SignalKind>(m_queue.At(0));
    record.value = m_queue.At(1);
    record.length = static_cast<unsigned long>(m_queue.At(2)) << 8 | m_queue.At(3);
    return true;
}

void LineSignals::CopyPayload(const SignalRecord& record, unsigned long offset, unsigned char* out,
                              unsigned long count) const {
    for (unsigned long i = 0; i < count && offset + i < record.length; ++i) {
        out[i] = m_queue.At(kSignalHeaderBytes + offset + i);
    }
}

void LineSignals::Pop() {
    SignalRecord record;
    if (Peek(record)) m_queue.Drop(kSignalHeaderBytes + record.length);
}

}  // namespace Devices
