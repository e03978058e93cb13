// One channel to a modem through the six exports, seen as bytes in and out. Every byte
// that passes is given to the capture. The channel is closed when the owner goes,
// whatever happened before.
//
// Reading asks BytesAvailable first (which waits up to 200 ms for input when none is
// waiting) and then reads exactly what waits, so ReadBulk never sits out its own
// 1000 ms time-out while the modem has something to say.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fax/capture/CaptureWriter.h"
#include "fax/channel/BulkExports.h"
#include "fax/modem/StopSignal.h"

namespace Fax {

class ModemChannel {
public:
    ModemChannel(const BulkExports& bulk, CaptureWriter* capture) : m_bulk(bulk), m_capture(capture) {}
    ~ModemChannel() { Close(); }
    ModemChannel(const ModemChannel&) = delete;
    ModemChannel& operator=(const ModemChannel&) = delete;

    // False when OpenBulk fails; OpenError() then gives the system's code it left (0: none).
    bool Open(const std::string& port);
    uint32_t OpenError() const { return m_openError; }
    void Close();

    // Sends all bytes (a device may take them in parts); false when the channel fails or
    // takes nothing.
    bool Write(const uint8_t* data, size_t size);
    bool Write(const std::string& text) { return Write(reinterpret_cast<const uint8_t*>(text.data()), text.size()); }

    // Appends what arrives within waitMs (rounded up to the channel's own waits); false
    // when the line is gone. An empty wait asks once.
    bool Read(std::vector<uint8_t>& out, uint32_t waitMs);
    // A stop raised makes every read and write fail at once, as on a line that went, without
    // losing the line: WatchStop(nullptr) has the channel work again, to end the call cleanly.
    void WatchStop(const StopSignal* stop) { m_stop = stop; }
    bool Stopped() const { return m_stop != nullptr && m_stop->Raised(); }
    bool Lost() const { return m_lost || Stopped(); }

private:
    bool ReadWaiting(std::vector<uint8_t>& out, TrelCount count);
    bool ProbeLine(std::vector<uint8_t>& out);

    const BulkExports& m_bulk;
    CaptureWriter* m_capture;
    bool m_open = false;
    bool m_lost = false;
    uint32_t m_openError = 0;
    const StopSignal* m_stop = nullptr;
};

}  // namespace Fax
