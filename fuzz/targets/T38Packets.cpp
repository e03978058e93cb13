// What a T.38 peer sends: UDPTL datagrams and the IFP packets inside them, in every version.
// Oracles: a decoded datagram's pieces lie inside it; a decoded IFP packet encodes again and
// that decodes to the same packet; the receiver hands each sequence number on at most once
// and in rising order, and its counts add up.
#include <cstring>
#include <set>
#include <vector>

#include "devices/t38/IfpPacket.h"
#include "devices/t38/UdptlPacket.h"
#include "devices/t38/UdptlReceiver.h"
#include "fuzz/targets/FuzzCheck.h"

using namespace Devices;

namespace {

bool Inside(const UdptlPiece& piece, const uint8_t* data, size_t size) {
    return piece.length == 0 || (piece.data >= data && piece.data + piece.length <= data + size);
}

bool SamePacket(const IfpPacket& a, const IfpPacket& b) {
    if (a.isIndicator != b.isIndicator) return false;
    if (a.isIndicator) return a.indicator == b.indicator;
    if (a.dataType != b.dataType || a.fieldCount != b.fieldCount) return false;
    for (unsigned i = 0; i < a.fieldCount; ++i) {
        const IfpField& x = a.fields[i];
        const IfpField& y = b.fields[i];
        if (x.type != y.type || x.length != y.length) return false;
        if (x.length > 0 && std::memcmp(x.data, y.data, x.length) != 0) return false;
    }
    return true;
}

void CheckIfp(const unsigned char* bytes, unsigned long length) {
    static std::vector<unsigned char> again(2 * 65536 + 1024);
    for (unsigned version = 0; version <= 3; ++version) {
        IfpPacket packet;
        if (!DecodeIfp(bytes, length, version, packet)) continue;
        FUZZ_CHECK(packet.fieldCount <= kMaxIfpFields, "fields are bounded");
        const unsigned long encoded = EncodeIfp(packet, version, again.data(), again.size());
        FUZZ_CHECK(encoded > 0, "a decoded packet encodes again");
        IfpPacket back;
        FUZZ_CHECK(DecodeIfp(again.data(), encoded, version, back) && SamePacket(packet, back),
                   "the encoding decodes to the same packet");
    }
}

// Takes what one datagram gives; the driver judges the order once it knows whether the
// receiver took the datagram as the peer starting again.
class OrderCheck : public IfpSink {
public:
    void OnIfp(unsigned short sequence, const unsigned char* ifp, unsigned long length, bool) override {
        given.push_back(sequence);
        CheckIfp(ifp, length);
    }
    void OnLost(unsigned short, unsigned long count) override { lost += count; }
    void Judge(bool restarted) {
        for (unsigned short sequence : given) {
            FUZZ_CHECK(!m_any || restarted || static_cast<short>(static_cast<unsigned short>(sequence - m_last)) > 0,
                       "IFPs come in rising order");
            restarted = false;
            m_any = true;
            m_last = sequence;
        }
        given.clear();
    }
    std::vector<unsigned short> given;
    unsigned long lost = 0;

private:
    bool m_any = false;
    unsigned short m_last = 0;
};

}  // namespace

// The input is a run of datagrams, each behind a two-octet length.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    UdptlReceiver receiver;
    OrderCheck order;
    for (size_t at = 0; at + 2 <= size;) {
        const size_t length = std::min<size_t>(static_cast<size_t>(data[at] << 8 | data[at + 1]), size - at - 2);
        const uint8_t* datagram = data + at + 2;
        at += 2 + length;
        UdptlPacket packet;
        if (!DecodeUdptl(datagram, length, packet)) continue;
        FUZZ_CHECK(Inside(packet.primary, datagram, length), "the primary lies inside the datagram");
        FUZZ_CHECK(packet.recoveryCount <= kMaxUdptlRecovery, "recovery is bounded");
        for (unsigned i = 0; i < packet.recoveryCount; ++i) {
            FUZZ_CHECK(Inside(packet.recovery[i], datagram, length), "recovery lies inside the datagram");
        }
        const unsigned long restarts = receiver.Counts().restarts;
        receiver.Take(packet, order);
        FUZZ_CHECK(order.given.size() <= 1 + packet.recoveryCount, "at most the datagram's IFPs come out");
        order.Judge(receiver.Counts().restarts != restarts);
    }
    const UdptlCounts& counts = receiver.Counts();
    FUZZ_CHECK(counts.lost == order.lost, "the lost count is what the sink was told");
    return 0;
}
