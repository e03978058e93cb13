#include "fax/modem/ClassOneModem.h"

#include <algorithm>

#include "fax/capture/PerformanceClock.h"
#include "fax/modem/ModulationCodes.h"

namespace Fax {

namespace {

constexpr uint8_t kCan = 0x18;             // any byte ends a waiting +FRH/+FRM; CAN says so plainly
constexpr uint32_t kLinePollMs = 200;      // the longest single wait while a line is due
constexpr uint32_t kCommandMs = 5000;      // an AT command that starts a carrier answers within this
constexpr uint32_t kAbortMs = 2000;        // the OK after an abort
constexpr uint32_t kFrameBodyMs = 5000;    // a frame's octets after its CONNECT
constexpr uint32_t kFrameResultMs = 2000;  // OK/ERROR behind a frame
constexpr size_t kLongestResultLine = 16;  // "NO DIAL TONE\r\n" and the like
constexpr uint32_t kIdleDataMs = 8000;     // data reception with no byte for this long has lost its line
constexpr uint32_t kAheadMs = 300;         // page data is never further ahead of the line than this
constexpr uint32_t kChunkMs = 50;          // line time written per write
constexpr uint32_t kDrainMs = 15000;       // the modem's OK once all data has gone out
// V.21 frames go at 300 bit/s behind at most 1 s of flags.
constexpr uint32_t kFramePreambleMs = 1500;
constexpr uint32_t kMsPerFrameOctet = 8 * 1000 / 300 + 1;
constexpr uint32_t kImageFrameSlackMs = 2000;  // a frame's result beyond its own line time
constexpr uint32_t kNextFrameMs = 3000;        // the next frame of a carrier, or its end

uint32_t Remaining(uint64_t startMicros, uint32_t totalMs) {
    uint64_t spent = MillisecondsSince(startMicros);
    return spent >= totalMs ? 0 : static_cast<uint32_t>(totalMs - spent);
}

}  // namespace

bool ClassOneModem::Fill(uint32_t waitMs) { return m_channel.Read(m_pending, std::min(waitMs, kLinePollMs)); }

bool ClassOneModem::ReadLine(uint32_t timeoutMs, std::string& line) {
    const uint64_t start = PerformanceMicroseconds();
    for (;;) {
        const size_t newline =
            static_cast<size_t>(std::find(m_pending.begin(), m_pending.end(), '\n') - m_pending.begin());
        if (newline < m_pending.size()) {
            line.clear();
            for (size_t i = 0; i < newline; ++i)
                if (m_pending[i] != '\r') line += static_cast<char>(m_pending[i]);
            m_pending.erase(m_pending.begin(), m_pending.begin() + static_cast<std::ptrdiff_t>(newline + 1));
            if (!line.empty()) return true;
            continue;
        }
        uint32_t left = Remaining(start, timeoutMs);
        if (left == 0 || !Fill(left)) return false;
    }
}

ModemResult ClassOneModem::NextResult(uint32_t timeoutMs, std::vector<std::string>* info) {
    const uint64_t start = PerformanceMicroseconds();
    std::string line;
    for (;;) {
        if (!ReadLine(Remaining(start, timeoutMs), line)) return Lost() ? ModemResult::LineLost : ModemResult::TimedOut;
        ModemResult result;
        if (ParseResultLine(line, result)) {
            m_heardConnect = m_heardConnect || result == ModemResult::Connect;
            return result;
        }
        if (info != nullptr) info->push_back(line);
    }
}

ModemResult ClassOneModem::Command(const std::string& command, uint32_t timeoutMs, std::vector<std::string>* info) {
    m_pending.clear();
    if (command == "H0") m_heardConnect = false;
    if (!m_channel.Write("AT" + command + "\r")) return ModemResult::LineLost;
    const uint64_t start = PerformanceMicroseconds();
    for (;;) {
        ModemResult result = NextResult(Remaining(start, timeoutMs), info);
        if (result != ModemResult::Ring) return result;  // a call announcing itself is no answer to a command
    }
}

void ClassOneModem::Abort() {
    const uint8_t cancel = kCan;
    if (!m_channel.Write(&cancel, 1)) return;
    const uint64_t start = PerformanceMicroseconds();
    while (Remaining(start, kAbortMs) > 0) {
        ModemResult result = NextResult(Remaining(start, kAbortMs));
        if (result == ModemResult::Ok || result == ModemResult::TimedOut || result == ModemResult::LineLost) break;
    }
    m_pending.clear();
}

ModemResult ClassOneModem::ReceiveFrame(uint32_t timeoutMs, ReceivedFrame& received) {
    ModemResult result = Command("+FRH=3", timeoutMs);
    if (result == ModemResult::Connect) return ReadFrameAfterConnect(kFrameBodyMs, received);
    if (result == ModemResult::TimedOut) Abort();
    return result;
}

bool ClassOneModem::ResultInPlaceOfFrame(uint64_t start, uint32_t timeoutMs, ModemResult& result) {
    for (;;) {
        while (!m_pending.empty() && (m_pending.front() == '\r' || m_pending.front() == '\n'))
            m_pending.erase(m_pending.begin());
        if (!m_pending.empty() && m_pending.front() == T30::kAddress) return false;
        const auto newline = std::find(m_pending.begin(), m_pending.end(), '\n');
        if (newline != m_pending.end()) {
            std::string line;
            for (auto at = m_pending.begin(); at != newline; ++at)
                if (*at != '\r') line += static_cast<char>(*at);
            if (!ParseResultLine(line, result)) return false;  // read as the frame, to fail its checks there
            m_pending.erase(m_pending.begin(), newline + 1);
            return true;
        }
        if (m_pending.size() > kLongestResultLine) return false;
        const uint32_t left = Remaining(start, timeoutMs);
        if (left == 0 || !Fill(left)) return false;
    }
}

ModemResult ClassOneModem::ReadFrameAfterConnect(uint32_t timeoutMs, ReceivedFrame& received) {
    const uint64_t start = PerformanceMicroseconds();
    received.connected = true;
    ModemResult instead = ModemResult::Ok;
    if (ResultInPlaceOfFrame(start, timeoutMs, instead)) return instead;
    if (Lost()) return ModemResult::LineLost;
    DleDecoder decoder;
    std::vector<uint8_t> octets;
    for (;;) {
        size_t taken = decoder.Feed(m_pending.data(), m_pending.size(), octets);
        m_pending.erase(m_pending.begin(), m_pending.begin() + static_cast<std::ptrdiff_t>(taken));
        if (decoder.Ended()) break;
        uint32_t left = Remaining(start, timeoutMs);
        if (left == 0) {
            Abort();
            return ModemResult::TimedOut;
        }
        if (!Fill(left)) return ModemResult::LineLost;
    }
    ModemResult result = NextResult(kFrameResultMs);
    if (result != ModemResult::Ok && result != ModemResult::Error) return result;
    received.frame = T30::StripFcs(octets.data(), octets.size());
    received.fcsOk = result == ModemResult::Ok && received.frame.IsWellFormed();
    return ModemResult::Ok;
}

ModemResult ClassOneModem::SendFrames(const std::vector<T30::Frame>& frames, bool startCarrier) {
    if (startCarrier) {
        ModemResult result = Command("+FTH=3", kCommandMs);
        if (result != ModemResult::Connect) return result;
    }
    for (size_t i = 0; i < frames.size(); ++i) {
        const bool last = i + 1 == frames.size();
        T30::Frame frame = frames[i];
        if (frame.bytes.size() >= 2) frame.bytes[1] = last ? T30::kControlFinal : T30::kControl;
        std::vector<uint8_t> block;
        AppendDleStuffed(block, frame.bytes.data(), frame.bytes.size());
        AppendDleEtx(block);
        if (!m_channel.Write(block.data(), block.size())) return ModemResult::LineLost;
        uint32_t lineMs = kFramePreambleMs + static_cast<uint32_t>(frame.bytes.size()) * kMsPerFrameOctet;
        ModemResult result = NextResult(lineMs);
        if (result != (last ? ModemResult::Ok : ModemResult::Connect))
            return result == ModemResult::Ok ? ModemResult::Error : result;
    }
    return ModemResult::Ok;
}

bool ClassOneModem::SendPaced(const std::vector<uint8_t>& data, unsigned bitsPerSecond, unsigned leadMs) {
    const uint64_t bytesPerSecond = std::max(1u, bitsPerSecond / 8);
    const size_t chunk = static_cast<size_t>(std::max<uint64_t>(16, bytesPerSecond * kChunkMs / 1000));
    const uint64_t start = PerformanceMicroseconds();
    std::vector<uint8_t> block;
    size_t sent = 0;
    while (sent < data.size()) {
        size_t n = std::min(chunk, data.size() - sent);
        // Wait until the line has caught up to within kAheadMs of what this write brings.
        uint64_t lineMsAfter = static_cast<uint64_t>(sent + n) * 1000 / bytesPerSecond;
        // The line starts sending once the modem has trained.
        uint64_t sinceConnect = MillisecondsSince(start);
        uint64_t lineMsSent = sinceConnect > leadMs ? sinceConnect - leadMs : 0;
        if (lineMsAfter > lineMsSent + kAheadMs)
            PauseMilliseconds(static_cast<uint32_t>(lineMsAfter - lineMsSent - kAheadMs));
        block.clear();
        AppendDleStuffed(block, data.data() + sent, n);
        if (!m_channel.Write(block.data(), block.size())) return false;
        sent += n;
    }
    block.clear();
    AppendDleEtx(block);
    return m_channel.Write(block.data(), block.size());
}

ModemResult ClassOneModem::SendData(unsigned modulation, unsigned bitsPerSecond, const std::vector<uint8_t>& data) {
    ModemResult result = Command("+FTM=" + std::to_string(modulation), kCommandMs);
    if (result != ModemResult::Connect) return result;
    if (!SendPaced(data, bitsPerSecond, TrainingLeadMs(modulation))) return ModemResult::LineLost;
    return NextResult(kDrainMs);
}

ModemResult ClassOneModem::ReceiveData(unsigned modulation, uint32_t carrierWaitMs, uint32_t maxMs,
                                       std::vector<uint8_t>& data, size_t maxBytes) {
    ModemResult result = Command("+FRM=" + std::to_string(modulation), carrierWaitMs);
    if (result != ModemResult::Connect) {
        if (result == ModemResult::TimedOut) Abort();
        return result;
    }
    const uint64_t start = PerformanceMicroseconds();
    uint64_t lastByte = start;
    DleDecoder decoder;
    for (;;) {
        size_t taken = decoder.Feed(m_pending.data(), m_pending.size(), data);
        if (taken > 0) lastByte = PerformanceMicroseconds();
        m_pending.erase(m_pending.begin(), m_pending.begin() + static_cast<std::ptrdiff_t>(taken));
        if (decoder.Ended()) break;
        if (data.size() > maxBytes) {
            Abort();
            return ModemResult::Overflow;
        }
        if (Remaining(start, maxMs) == 0 || MillisecondsSince(lastByte) >= kIdleDataMs) {
            Abort();
            return ModemResult::TimedOut;
        }
        if (!Fill(kLinePollMs)) return ModemResult::LineLost;
    }
    result = NextResult(kFrameResultMs);
    return result == ModemResult::NoCarrier || result == ModemResult::Ok ? ModemResult::Ok : result;
}

ModemResult ClassOneModem::SendImageFrames(unsigned modulation, unsigned bitsPerSecond,
                                           const std::vector<T30::Frame>& frames) {
    ModemResult result = Command("+FTH=" + std::to_string(modulation), kCommandMs);
    if (result != ModemResult::Connect) return result;
    const uint32_t msPerKilobyte = 8u * 1000u * 1024u / std::max(1u, bitsPerSecond);
    std::vector<uint8_t> block;
    for (const T30::Frame& frame : frames) {
        block.clear();
        AppendDleStuffed(block, frame.bytes.data(), frame.bytes.size());
        AppendDleEtx(block);
        if (!m_channel.Write(block.data(), block.size())) return ModemResult::LineLost;
        const uint32_t lineMs = static_cast<uint32_t>(frame.bytes.size()) * msPerKilobyte / 1024 + kImageFrameSlackMs;
        result = NextResult(lineMs);
        if (result != ModemResult::Connect) return result == ModemResult::Ok ? ModemResult::Error : result;
    }
    block.clear();
    AppendDleEtx(block);
    if (!m_channel.Write(block.data(), block.size())) return ModemResult::LineLost;
    return NextResult(kDrainMs);
}

ModemResult ClassOneModem::ReceiveImageFrames(unsigned modulation, uint32_t carrierWaitMs, uint32_t maxMs,
                                              std::vector<ReceivedFrame>& frames) {
    const uint64_t start = PerformanceMicroseconds();
    const std::string command = "+FRH=" + std::to_string(modulation);
    for (;;) {
        const uint32_t wait = frames.empty() ? carrierWaitMs : std::min(kNextFrameMs, Remaining(start, maxMs));
        ModemResult result = Command(command, wait);
        if (result == ModemResult::TimedOut) Abort();
        if (result != ModemResult::Connect) {
            // The carrier's end, or the next carrier (the post-page command at V.21), ends the block.
            const bool ended =
                result == ModemResult::NoCarrier || result == ModemResult::FcError || result == ModemResult::TimedOut;
            return !frames.empty() && ended ? ModemResult::Ok : result;
        }
        ReceivedFrame received;
        result = ReadFrameAfterConnect(kFrameBodyMs, received);
        if (result == ModemResult::NoCarrier) return frames.empty() ? result : ModemResult::Ok;
        if (result != ModemResult::Ok) return result;
        frames.push_back(received);
        if (frames.size() >= kMaxImageFrames || Remaining(start, maxMs) == 0) return ModemResult::Ok;
    }
}

}  // namespace Fax
