// T.38's Internet Facsimile Protocol packets (IFP, T.38 clause 7 and its ASN.1 in Annex A)
// in the octets the aligned PER variant gives them: an indicator (a signal starts) or data
// of one modulation as a sequence of fields (HDLC octets, an HDLC frame's end with its FCS
// judged, non-ECM image data, a signal's end).
//
// T.38 of 1998 (version 0) and the later versions encode a field's type differently: in
// version 0 the type has no extension bit and a field without data takes half an octet.
// Nothing here allocates: a decoded packet points into the bytes it was decoded from, and
// the codes use no system, so the unit tests and fuzz targets build them as they are.
#pragma once

namespace Devices {

enum class IfpIndicator : unsigned char {
    NoSignal = 0,
    Cng,
    Ced,
    V21Preamble,
    V27ter2400Training,
    V27ter4800Training,
    V29_7200Training,
    V29_9600Training,
    V17_7200ShortTraining,
    V17_7200LongTraining,
    V17_9600ShortTraining,
    V17_9600LongTraining,
    V17_12000ShortTraining,
    V17_12000LongTraining,
    V17_14400ShortTraining,
    V17_14400LongTraining,
    // The extension (version 1 on).
    V8Ansam,
    V8Signal,
    V34ControlChannel1200,
    V34PrimaryChannel,
    V34ControlChannelRetrain,
    V33_12000Training,
    V33_14400Training,
};
const unsigned kIfpRootIndicators = 16;  // NoSignal .. V17_14400LongTraining
const unsigned kIfpIndicatorCount = 23;

enum class IfpDataType : unsigned char {
    V21 = 0,
    V27ter2400,
    V27ter4800,
    V29_7200,
    V29_9600,
    V17_7200,
    V17_9600,
    V17_12000,
    V17_14400,
    // The extension (version 1 on).
    V8,
    V34PrimaryRate,
    V34ControlChannel1200,
    V34PrimaryChannel,
    V33_12000,
    V33_14400,
};
const unsigned kIfpRootDataTypes = 9;  // V21 .. V17_14400
const unsigned kIfpDataTypeCount = 15;

enum class IfpFieldType : unsigned char {
    HdlcData = 0,
    HdlcSigEnd,
    HdlcFcsOk,
    HdlcFcsBad,
    HdlcFcsOkSigEnd,
    HdlcFcsBadSigEnd,
    T4NonEcmData,
    T4NonEcmSigEnd,
    // The extension (version 1 on).
    CmMessage,
    JmMessage,
    CiMessage,
    V34Rate,
};
const unsigned kIfpRootFieldTypes = 8;  // HdlcData .. T4NonEcmSigEnd
const unsigned kIfpFieldTypeCount = 12;

// The most fields one packet carries here; a peer's packet with more is refused.
const unsigned kMaxIfpFields = 16;
// field-data is an OCTET STRING (SIZE (1..65535)).
const unsigned long kMaxIfpFieldData = 65535;

struct IfpField {
    IfpFieldType type = IfpFieldType::HdlcData;
    const unsigned char* data = nullptr;  // null when the field has no data
    unsigned long length = 0;
};

struct IfpPacket {
    bool isIndicator = true;
    IfpIndicator indicator = IfpIndicator::NoSignal;
    IfpDataType dataType = IfpDataType::V21;
    IfpField fields[kMaxIfpFields];
    unsigned fieldCount = 0;
};

// The octets of packet for a peer of the given T.38 version into out; 0 when it does not
// fit capacity or the packet has what that version cannot say (an extension value in
// version 0, more than kMaxIfpFields fields, field data longer than kMaxIfpFieldData).
unsigned long EncodeIfp(const IfpPacket& packet, unsigned version, unsigned char* out, unsigned long capacity);

// packet from exactly length octets of a peer of the given version; false when they are
// not one whole IFP packet or say what that version cannot (then packet is unspecified).
// Field data points into bytes.
bool DecodeIfp(const unsigned char* bytes, unsigned long length, unsigned version, IfpPacket& packet);

// Short English names, for descriptions and captures ("?" outside the range).
const char* IfpIndicatorName(IfpIndicator indicator);
const char* IfpDataTypeName(IfpDataType type);
const char* IfpFieldTypeName(IfpFieldType type);

}  // namespace Devices
