#include "IfpPacket.h"

#include "PerBits.h"

namespace Devices {

namespace {

const unsigned kRootValueBits = 4;    // the 16 indicators and 9 data types of T.38 (1998)
const unsigned kSmallNumberBits = 6;  // a normally small number (X.691 clause 10.6)
const unsigned kFieldTypeBits = 3;    // the 8 field types of T.38 (1998)
// Version 1 on, an extension field type is written in the octet layout deployed peers use:
// two bits of padding after the extension bit, then the six bits of the number.
const unsigned kExtensionFieldPadBits = 2;

// An extensible enumeration: the extension bit, then the root value or a small number.
void WriteEnumerated(PerWriter& writer, unsigned value, unsigned rootCount) {
    if (value < rootCount) {
        writer.Bits(0, 1);
        writer.Bits(value, kRootValueBits);
    } else {
        writer.Bits(1, 1);
        writer.Bits(0, 1);
        writer.Bits(value - rootCount, kSmallNumberBits);
    }
}

bool ReadEnumerated(PerReader& reader, unsigned rootCount, unsigned count, unsigned& value) {
    if (reader.Bits(1) == 0) {
        value = static_cast<unsigned>(reader.Bits(kRootValueBits));
        return !reader.Failed() && value < rootCount;
    }
    if (reader.Bits(1) != 0) return false;  // a large extension number: no such value
    value = rootCount + static_cast<unsigned>(reader.Bits(kSmallNumberBits));
    return !reader.Failed() && value < count;
}

void WriteFieldType(PerWriter& writer, IfpFieldType type, unsigned version) {
    const unsigned value = static_cast<unsigned>(type);
    if (version == 0) {
        writer.Bits(value, kFieldTypeBits);
    } else if (value < kIfpRootFieldTypes) {
        writer.Bits(0, 1);
        writer.Bits(value, kFieldTypeBits);
    } else {
        writer.Bits(1, 1);
        writer.Bits(0, kExtensionFieldPadBits);
        writer.Bits(value - kIfpRootFieldTypes, kSmallNumberBits);
    }
}

bool ReadFieldType(PerReader& reader, unsigned version, IfpFieldType& type) {
    unsigned value = 0;
    if (version == 0 || reader.Bits(1) == 0) {
        value = static_cast<unsigned>(reader.Bits(kFieldTypeBits));
    } else {
        reader.Bits(kExtensionFieldPadBits);
        value = kIfpRootFieldTypes + static_cast<unsigned>(reader.Bits(kSmallNumberBits));
    }
    type = static_cast<IfpFieldType>(value);
    return !reader.Failed() && value < kIfpFieldTypeCount;
}

bool Encodable(const IfpPacket& packet, unsigned version) {
    if (packet.isIndicator) {
        return static_cast<unsigned>(packet.indicator) < (version == 0 ? kIfpRootIndicators : kIfpIndicatorCount);
    }
    const unsigned limit = version == 0 ? kIfpRootFieldTypes : kIfpFieldTypeCount;
    if (static_cast<unsigned>(packet.dataType) >= (version == 0 ? kIfpRootDataTypes : kIfpDataTypeCount)) return false;
    if (packet.fieldCount > kMaxIfpFields) return false;
    for (unsigned i = 0; i < packet.fieldCount; ++i) {
        const IfpField& field = packet.fields[i];
        if (static_cast<unsigned>(field.type) >= limit || field.length > kMaxIfpFieldData) return false;
        if (field.length > 0 && !field.data) return false;
    }
    return true;
}

void WriteField(PerWriter& writer, const IfpField& field, unsigned version) {
    const bool hasData = field.length > 0;
    writer.Bits(hasData ? 1 : 0, 1);
    WriteFieldType(writer, field.type, version);
    if (hasData) {
        writer.Align();
        writer.Bits(field.length - 1, 16);
        writer.Octets(field.data, field.length);
    } else if (version != 0) {
        writer.Align();
    }
}

bool ReadField(PerReader& reader, unsigned version, IfpField& field) {
    const bool hasData = reader.Bits(1) != 0;
    if (!ReadFieldType(reader, version, field.type)) return false;
    field.data = nullptr;
    field.length = 0;
    if (hasData) {
        reader.Align();
        field.length = reader.Bits(16) + 1;
        field.data = reader.Octets(field.length);
    } else if (version != 0) {
        reader.Align();
    }
    return !reader.Failed();
}

}  // namespace

unsigned long EncodeIfp(const IfpPacket& packet, unsigned version, unsigned char* out, unsigned long capacity) {
    if (!out || !Encodable(packet, version)) return 0;
    PerWriter writer(out, capacity);
    const bool hasFields = !packet.isIndicator && packet.fieldCount > 0;
    writer.Bits(hasFields ? 1 : 0, 1);
    writer.Bits(packet.isIndicator ? 0 : 1, 1);
    if (packet.isIndicator) {
        WriteEnumerated(writer, static_cast<unsigned>(packet.indicator), kIfpRootIndicators);
    } else {
        WriteEnumerated(writer, static_cast<unsigned>(packet.dataType), kIfpRootDataTypes);
    }
    if (hasFields) {
        writer.Length(packet.fieldCount);
        for (unsigned i = 0; i < packet.fieldCount; ++i) WriteField(writer, packet.fields[i], version);
    }
    return writer.Failed() ? 0 : writer.Size();
}

bool DecodeIfp(const unsigned char* bytes, unsigned long length, unsigned version, IfpPacket& packet) {
    if (!bytes || length == 0) return false;
    PerReader reader(bytes, length);
    const bool hasFields = reader.Bits(1) != 0;
    packet.isIndicator = reader.Bits(1) == 0;
    packet.fieldCount = 0;
    unsigned value = 0;
    if (packet.isIndicator) {
        const unsigned count = version == 0 ? kIfpRootIndicators : kIfpIndicatorCount;
        if (hasFields || !ReadEnumerated(reader, kIfpRootIndicators, count, value)) return false;
        packet.indicator = static_cast<IfpIndicator>(value);
        return reader.AtEnd();
    }
    if (!ReadEnumerated(reader, kIfpRootDataTypes, version == 0 ? kIfpRootDataTypes : kIfpDataTypeCount, value)) {
        return false;
    }
    packet.dataType = static_cast<IfpDataType>(value);
    if (hasFields) {
        const unsigned long count = reader.Length();
        if (reader.Failed() || count == 0 || count > kMaxIfpFields) return false;
        for (unsigned i = 0; i < count; ++i) {
            if (!ReadField(reader, version, packet.fields[i])) return false;
        }
        packet.fieldCount = static_cast<unsigned>(count);
    }
    return !reader.Failed() && reader.AtEnd();
}

const char* IfpIndicatorName(IfpIndicator indicator) {
    static const char* const kNames[kIfpIndicatorCount] = {"no-signal",
                                                           "cng",
                                                           "ced",
                                                           "v21-preamble",
                                                           "v27-2400-training",
                                                           "v27-4800-training",
                                                           "v29-7200-training",
                                                           "v29-9600-training",
                                                           "v17-7200-short-training",
                                                           "v17-7200-long-training",
                                                           "v17-9600-short-training",
                                                           "v17-9600-long-training",
                                                           "v17-12000-short-training",
                                                           "v17-12000-long-training",
                                                           "v17-14400-short-training",
                                                           "v17-14400-long-training",
                                                           "v8-ansam",
                                                           "v8-signal",
                                                           "v34-cntl-channel-1200",
                                                           "v34-pri-channel",
                                                           "v34-CC-retrain",
                                                           "v33-12000-training",
                                                           "v33-14400-training"};
    const unsigned index = static_cast<unsigned>(indicator);
    return index < kIfpIndicatorCount ? kNames[index] : "?";
}

const char* IfpDataTypeName(IfpDataType type) {
    static const char* const kNames[kIfpDataTypeCount] = {
        "v21",       "v27-2400", "v27-4800",     "v29-7200",    "v29-9600",   "v17-7200",  "v17-9600", "v17-12000",
        "v17-14400", "v8",       "v34-pri-rate", "v34-CC-1200", "v34-pri-ch", "v33-12000", "v33-14400"};
    const unsigned index = static_cast<unsigned>(type);
    return index < kIfpDataTypeCount ? kNames[index] : "?";
}

const char* IfpFieldTypeName(IfpFieldType type) {
    static const char* const kNames[kIfpFieldTypeCount] = {
        "hdlc-data",           "hdlc-sig-end",         "hdlc-fcs-OK",     "hdlc-fcs-BAD",
        "hdlc-fcs-OK-sig-end", "hdlc-fcs-BAD-sig-end", "t4-non-ecm-data", "t4-non-ecm-sig-end",
        "cm-message",          "jm-message",           "ci-message",      "v34rate"};
    const unsigned index = static_cast<unsigned>(type);
    return index < kIfpFieldTypeCount ? kNames[index] : "?";
}

}  // namespace Devices
