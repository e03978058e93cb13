// A Class 1 fax modem (T.31) over a ModemChannel: AT commands and their result codes,
// HDLC frames at 300 bit/s (+FTH/+FRH), page data and training (+FTM/+FRM), silence
// (+FTS/+FRS). Every wait ends with the modem's answer or the time the caller allows;
// nothing here sleeps for a fixed time.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "fax/modem/DleCoding.h"
#include "fax/modem/ModemChannel.h"
#include "fax/modem/ResultCode.h"
#include "fax/t30/Frame.h"

namespace Fax {

struct ReceivedFrame {
    T30::Frame frame;        // without the FCS the modem may pass on
    bool fcsOk = false;      // the modem said OK (not ERROR) after the frame
    bool connected = false;  // the modem said CONNECT (heard V.21), whatever came after it
};

class ClassOneModem {
public:
    explicit ClassOneModem(ModemChannel& channel) : m_channel(channel) {}

    // Sends "AT<command>\r" and waits for a final result; information lines go to info.
    ModemResult Command(const std::string& command, uint32_t timeoutMs, std::vector<std::string>* info = nullptr);
    // Waits for the next final result (or RING) without sending anything.
    ModemResult NextResult(uint32_t timeoutMs, std::vector<std::string>* info = nullptr);
    // Ends a command still waiting for a carrier or in a data mode, so that the modem
    // takes commands again.
    void Abort();

    // +FRH=3 and one frame; ok with the frame, else the result that came instead.
    ModemResult ReceiveFrame(uint32_t timeoutMs, ReceivedFrame& received);
    // After a CONNECT the modem gave on its own (ATD, or a CONNECT ahead of a frame). A frame
    // starts with its address octet; a result line in its place (NO CARRIER when the carrier
    // went before a frame, ERROR, OK, +FCERROR) is that result, never frame octets.
    ModemResult ReadFrameAfterConnect(uint32_t timeoutMs, ReceivedFrame& received);
    // Frames at 300 bit/s in one carrier (+FTH=3); the last one is marked final. Ok
    // when the modem has sent them all.
    ModemResult SendFrames(const std::vector<T30::Frame>& frames, bool startCarrier = true);

    // +FTM=<modulation>, then data written no faster than the line sends it (a little ahead
    // so the modem never runs dry), then DLE ETX; ok when the modem has sent it all.
    ModemResult SendData(unsigned modulation, unsigned bitsPerSecond, const std::vector<uint8_t>& data);
    // +FRM=<modulation> and what arrives until the carrier drops (the data end).
    // Connect-wait and the whole reception are bounded by the two times, the data by maxBytes
    // (more is Overflow, and the reception is ended).
    ModemResult ReceiveData(unsigned modulation, uint32_t carrierWaitMs, uint32_t maxMs, std::vector<uint8_t>& data,
                            size_t maxBytes = kMaxDataBytes);
    static constexpr size_t kMaxDataBytes = 64u << 20;

    // Frames at an image modulation with the modem's own HDLC, for a modem whose +FTH=? lists
    // the image rates: +FTH=<modulation>, each frame (the modem adds the FCS) answered by
    // CONNECT, then an empty frame that ends the carrier; ok when the modem has sent them all.
    ModemResult SendImageFrames(unsigned modulation, unsigned bitsPerSecond, const std::vector<T30::Frame>& frames);
    // The frames of one carrier at an image modulation with the modem's own HDLC: +FRH=<modulation>
    // frame after frame until the carrier ends (NO CARRIER, or +FCERROR when the next carrier is
    // another modulation's); each frame with its FCS as the modem judged it. Ok with at least one
    // frame; the first carrier waited for at most carrierWaitMs, the whole reception maxMs.
    ModemResult ReceiveImageFrames(unsigned modulation, uint32_t carrierWaitMs, uint32_t maxMs,
                                   std::vector<ReceivedFrame>& frames);
    static constexpr size_t kMaxImageFrames = 1024;  // four blocks' worth: more is no ECM block

    bool Lost() const { return m_channel.Lost(); }
    // A CONNECT came since the modem was set up or last put on hook: a call may be up.
    bool HeardConnect() const { return m_heardConnect; }

private:
    bool ReadLine(uint32_t timeoutMs, std::string& line);
    // True when a result line came where a frame's first octet was due (after CONNECT).
    bool ResultInPlaceOfFrame(uint64_t start, uint32_t timeoutMs, ModemResult& result);
    bool Fill(uint32_t waitMs);
    bool SendPaced(const std::vector<uint8_t>& data, unsigned bitsPerSecond, unsigned leadMs);

    ModemChannel& m_channel;
    std::vector<uint8_t> m_pending;  // bytes read but not taken yet
    bool m_heardConnect = false;
};

}  // namespace Fax
