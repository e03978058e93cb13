#include "tools/capview/T38CaptureDecoder.h"

#include "devices/t38/IfpPacket.h"
#include "devices/t38/T38Capture.h"

namespace CapView {

namespace {

std::string DescribeIfp(const Devices::IfpPacket& packet) {
    if (packet.isIndicator) return std::string("indicator ") + Devices::IfpIndicatorName(packet.indicator);
    std::string text = std::string("data ") + Devices::IfpDataTypeName(packet.dataType);
    for (unsigned i = 0; i < packet.fieldCount; ++i) {
        text += std::string(i == 0 ? ": " : ", ") + Devices::IfpFieldTypeName(packet.fields[i].type);
        if (packet.fields[i].length > 0) text += " " + std::to_string(packet.fields[i].length) + " octets";
    }
    return text;
}

struct LineCounts {
    unsigned long sent = 0;
    unsigned long received = 0;
    unsigned long recovered = 0;
    unsigned long lost = 0;
    unsigned long undecoded = 0;
};

SessionEvent LineEvent(const Devices::T38Record& record, unsigned version, LineCounts& counts) {
    SessionEvent event;
    event.kind = SessionEventKind::Line;
    event.startUs = record.timeUs;
    const std::string sequence = "UDPTL " + std::to_string(record.sequence);
    if (record.kind == Devices::kT38RecordLost) {
        counts.lost += record.length;
        event.name = "lost";
        event.detail = sequence +
                       (record.length > 1 ? " and the " + std::to_string(record.length - 1) + " after it" : "") +
                       ": lost, no later datagram held it";
        return event;
    }
    const bool sent = record.kind == Devices::kT38RecordSent;
    event.direction = sent ? 'T' : 'R';
    ++(sent ? counts.sent : counts.received);
    const bool recovered = (record.flags & Devices::kT38RecordRecovered) != 0;
    if (recovered) ++counts.recovered;
    Devices::IfpPacket packet;
    if (!Devices::DecodeIfp(record.ifp, record.length, version, packet)) {
        ++counts.undecoded;
        event.name = "IFP?";
        event.detail = sequence + ": " + std::to_string(record.length) + " octets that are no IFP packet of version " +
                       std::to_string(version);
        return event;
    }
    event.name =
        packet.isIndicator ? Devices::IfpIndicatorName(packet.indicator) : Devices::IfpDataTypeName(packet.dataType);
    event.detail =
        sequence + ": " + DescribeIfp(packet) + (recovered ? " (recovered from a later datagram's redundancy)" : "");
    return event;
}

}  // namespace

bool IsT38CaptureStart(const uint8_t* bytes, size_t length) {
    return Devices::IsT38Capture(bytes, static_cast<unsigned long>(length), nullptr);
}

std::string DecodeT38Capture(const std::vector<uint8_t>& bytes, SessionSink& sink) {
    unsigned version = 0;
    if (!Devices::IsT38Capture(bytes.data(), static_cast<unsigned long>(bytes.size()), &version)) {
        return "not a T.38 capture (it does not start with TWT38C1)";
    }
    LineCounts counts;
    uint64_t lastUs = 0;
    size_t at = Devices::kT38CaptureHeaderOctets;
    std::string problem;
    while (at < bytes.size()) {
        Devices::T38Record record;
        const unsigned long used =
            Devices::DecodeT38Record(bytes.data() + at, static_cast<unsigned long>(bytes.size() - at), record);
        if (used == 0) {
            problem = "a broken or cut record at byte " + std::to_string(at);
            break;
        }
        at += used;
        lastUs = record.timeUs;
        sink.OnSessionEvent(LineEvent(record, version, counts));
    }
    SessionEvent summary;
    summary.kind = SessionEventKind::Text;
    summary.startUs = lastUs;
    summary.name = "T.38 line";
    summary.detail = "T.38 line (version " + std::to_string(version) + "): " + std::to_string(counts.sent) +
                     " IFP packets sent, " + std::to_string(counts.received) + " received, " +
                     std::to_string(counts.recovered) + " of them recovered from redundancy, " +
                     std::to_string(counts.lost) + " lost" +
                     (counts.undecoded ? ", " + std::to_string(counts.undecoded) + " not IFP packets" : "");
    sink.OnSessionEvent(summary);
    return problem;
}

}  // namespace CapView
