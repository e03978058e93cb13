#include "T38Capture.h"

namespace Devices {

void EncodeT38RecordHeader(const T38Record& record, unsigned char out[kT38RecordHeaderOctets]) {
    for (unsigned i = 0; i < 8; ++i) out[i] = static_cast<unsigned char>(record.timeUs >> (8 * i));
    out[8] = record.kind;
    out[9] = record.flags;
    out[10] = static_cast<unsigned char>(record.sequence & 0xFF);
    out[11] = static_cast<unsigned char>(record.sequence >> 8);
    out[12] = static_cast<unsigned char>(record.length & 0xFF);
    out[13] = static_cast<unsigned char>(record.length >> 8);
}

bool IsT38Capture(const unsigned char* bytes, unsigned long length, unsigned* version) {
    if (!bytes || length < kT38CaptureHeaderOctets) return false;
    for (unsigned i = 0; i < sizeof kT38CaptureMagic; ++i) {
        if (bytes[i] != kT38CaptureMagic[i]) return false;
    }
    if (version) *version = bytes[sizeof kT38CaptureMagic];
    return true;
}

unsigned long DecodeT38Record(const unsigned char* bytes, unsigned long length, T38Record& record) {
    if (!bytes || length < kT38RecordHeaderOctets) return 0;
    record.timeUs = 0;
    for (unsigned i = 8; i-- > 0;) record.timeUs = (record.timeUs << 8) | bytes[i];
    record.kind = bytes[8];
    record.flags = bytes[9];
    record.sequence = static_cast<unsigned short>(bytes[10] | bytes[11] << 8);
    record.length = static_cast<unsigned short>(bytes[12] | bytes[13] << 8);
    if (record.kind == kT38RecordLost) {
        record.ifp = nullptr;
        return kT38RecordHeaderOctets;
    }
    if (record.kind != kT38RecordSent && record.kind != kT38RecordReceived) return 0;
    if (record.length > length - kT38RecordHeaderOctets) return 0;
    record.ifp = bytes + kT38RecordHeaderOctets;
    return kT38RecordHeaderOctets + record.length;
}

}  // namespace Devices
