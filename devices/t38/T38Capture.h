// The capture of a T.38 line: what the t38: device sent and received, IFP packet by IFP packet,
// for show-capture. All numbers little-endian. The file starts with kT38CaptureMagic and the T.38
// version its packets are in (one octet); then records, each a header of kT38RecordHeaderOctets
//   0  8  time: microseconds of the performance counter (the clock of the fax capture and the log)
//   8  1  kind: 'T' sent, 'R' received, 'L' lost for good
//   9  1  flags: kT38RecordRecovered (a received IFP that came as a secondary of a later datagram)
//  10  2  the UDPTL sequence number (of the first lost one for 'L')
//  12  2  length N of the IFP packet (for 'L': how many were lost, no octets follow)
// and N octets of the IFP packet. Plain code without the system: the device writes it, the
// viewers read it.
#pragma once

namespace Devices {

const unsigned char kT38CaptureMagic[8] = {'T', 'W', 'T', '3', '8', 'C', '1', '\n'};
const unsigned kT38CaptureHeaderOctets = 9;  // the magic and the version
const unsigned kT38RecordHeaderOctets = 14;
const unsigned char kT38RecordSent = 'T';
const unsigned char kT38RecordReceived = 'R';
const unsigned char kT38RecordLost = 'L';
const unsigned char kT38RecordRecovered = 0x01;

struct T38Record {
    unsigned long long timeUs = 0;
    unsigned char kind = kT38RecordSent;
    unsigned char flags = 0;
    unsigned short sequence = 0;
    unsigned short length = 0;           // IFP octets, or the count lost
    const unsigned char* ifp = nullptr;  // into the bytes decoded from
};

void EncodeT38RecordHeader(const T38Record& record, unsigned char out[kT38RecordHeaderOctets]);

// Whether bytes start a T.38 capture; its version into version.
bool IsT38Capture(const unsigned char* bytes, unsigned long length, unsigned* version);

// The record at bytes (length left in the file); consumed octets, 0 when the rest is not a
// whole record (a file cut short, or a kind that is none of the three).
unsigned long DecodeT38Record(const unsigned char* bytes, unsigned long length, T38Record& record);

}  // namespace Devices
