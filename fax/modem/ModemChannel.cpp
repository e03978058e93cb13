#include "fax/modem/ModemChannel.h"

#include "fax/capture/PerformanceClock.h"
#include "fax/channel/SystemError.h"

namespace Fax {

namespace {

// A BytesAvailable that says "nothing" sooner than this did not wait for input: the
// line may be gone, which only a read can tell.
constexpr uint64_t kQuickAnswerMs = 20;
// Read no more than this at once.
constexpr TrelCount kReadChunk = 4096;

}  // namespace

bool ModemChannel::Open(const std::string& port) {
    Close();
    m_open = true;  // CloseBulk is due even after a failed OpenBulk
    m_lost = false;
    ClearSystemError();
    const bool opened = m_bulk.OpenBulk(port.c_str()) != 0;
    m_openError = opened ? 0 : LastSystemError();
    return opened;
}

void ModemChannel::Close() {
    if (!m_open) return;
    m_bulk.CloseBulk();
    m_open = false;
}

bool ModemChannel::Write(const uint8_t* data, size_t size) {
    if (Stopped()) return false;
    while (size > 0) {
        TrelCount length = static_cast<TrelCount>(size);
        if (m_bulk.WriteBulk(data, &length) == 0 || length == 0 || length > size) {
            m_lost = true;
            return false;
        }
        if (m_capture != nullptr) m_capture->Record(CaptureDirection::ToModem, data, length);
        data += length;
        size -= length;
    }
    return true;
}

bool ModemChannel::ReadWaiting(std::vector<uint8_t>& out, TrelCount count) {
    size_t before = out.size();
    out.resize(before + count);
    TrelCount length = count;
    if (m_bulk.ReadBulk(out.data() + before, &length) == 0 || length > count) {
        out.resize(before);
        m_lost = true;
        return false;
    }
    out.resize(before + length);
    if (m_capture != nullptr && length > 0) m_capture->Record(CaptureDirection::FromModem, out.data() + before, length);
    return true;
}

// One byte's read: waits the channel's read time-out for it, and fails on a line that went.
bool ModemChannel::ProbeLine(std::vector<uint8_t>& out) { return ReadWaiting(out, 1); }

bool ModemChannel::Read(std::vector<uint8_t>& out, uint32_t waitMs) {
    const uint64_t start = PerformanceMicroseconds();
    const size_t before = out.size();
    do {
        if (Lost()) return false;
        const uint64_t asked = PerformanceMicroseconds();
        TrelCount waiting = m_bulk.BytesAvailable();
        if (waiting > 0) return ReadWaiting(out, waiting < kReadChunk ? waiting : kReadChunk);
        if (MillisecondsSince(asked) < kQuickAnswerMs) {
            if (!ProbeLine(out)) return false;
            if (out.size() > before) return true;
        }
    } while (MillisecondsSince(start) < waitMs);
    return true;
}

}  // namespace Fax
