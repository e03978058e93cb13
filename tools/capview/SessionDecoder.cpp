#include "tools/capview/SessionDecoder.h"

#include <cctype>
#include <cstdio>

#include "fax/t30/Frame.h"
#include "fax/t30/FrameControl.h"
#include "fax/t30/FaxParameters.h"
#include "fax/t30/FrameDescription.h"

namespace CapView {

namespace {

const uint8_t kDle = 0x10, kEtx = 0x03, kSub = 0x1A;
const uint8_t kCarriageReturn = 0x0D, kLineFeed = 0x0A;
const uint64_t kSilenceUs = 100000;  // a gap longer than this is marked
const size_t kLongestLine = 512;     // of a command or result; the rest of a longer one is dropped
const size_t kLongestFrame = 1024;   // T.30 frames are far shorter

// Printable text, the rest as \xHH.
std::string Printable(const std::string& raw) {
    std::string text;
    for (unsigned char c : raw) {
        if (c >= 0x20 && c < 0x7F) {
            text += static_cast<char>(c);
        } else {
            char escape[8];
            snprintf(escape, sizeof escape, "\\x%02X", c);
            text += escape;
        }
    }
    return text;
}

std::string Upper(const std::string& text) {
    std::string upper;
    for (char c : text) upper += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return upper;
}

bool StartsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

}  // namespace

const char* SessionEventKindName(SessionEventKind kind) {
    switch (kind) {
        case SessionEventKind::Command: return "at";
        case SessionEventKind::Result: return "result";
        case SessionEventKind::Frame: return "frame";
        case SessionEventKind::Tcf:
        case SessionEventKind::Page: return "data";
        case SessionEventKind::Silence: return "silence";
        case SessionEventKind::Line: return "t38";
        case SessionEventKind::Text: break;
    }
    return "text";
}

void SessionDecoder::Emit(SessionEventKind kind, uint64_t startUs, uint64_t durationUs, char direction,
                          std::string name, std::string detail) {
    SessionEvent event;
    event.kind = kind;
    event.startUs = startUs;
    event.durationUs = durationUs;
    event.direction = direction;
    event.name = std::move(name);
    event.detail = std::move(detail);
    m_sink.OnSessionEvent(event);
}

std::string SessionDecoder::PhaseText() const { return " (phase " + m_phase.Name() + ")"; }

// What the DTE asks for decides what follows the next CONNECT. ATD and ATA start a
// session in the V.21 channel: the caller then hears frames, the answerer sends them.
void SessionDecoder::Command(const std::string& text) {
    struct Prefix {
        const char* text;
        DataCommand command;
    };
    static const Prefix kPrefixes[] = {
        {"AT+FTH=", DataCommand::TransmitFrames},
        {"AT+FRH=", DataCommand::ReceiveFrames},
        {"AT+FTM=", DataCommand::TransmitData},
        {"AT+FRM=", DataCommand::ReceiveData},
        {"ATD", DataCommand::ReceiveFrames},
        {"ATA", DataCommand::TransmitFrames},
        {"AT", DataCommand::None},
    };
    std::string upper = Upper(text);
    for (const Prefix& prefix : kPrefixes) {
        if (StartsWith(upper, prefix.text)) {
            m_pending = prefix.command;
            return;
        }
    }
}

void SessionDecoder::Result(const std::string& text, uint64_t timeUs) {
    if (text != "CONNECT") return;
    Direction* side = nullptr;
    Mode mode = Mode::Frames;
    switch (m_pending) {
        case DataCommand::TransmitFrames: side = &m_toModem; break;
        case DataCommand::ReceiveFrames: side = &m_fromModem; break;
        case DataCommand::TransmitData:
            side = &m_toModem;
            mode = Mode::Data;
            break;
        case DataCommand::ReceiveData:
            side = &m_fromModem;
            mode = Mode::Data;
            break;
        case DataCommand::None: return;
    }
    side->mode = mode;
    side->afterDle = false;
    side->frame.clear();
    side->frameStartUs = timeUs;
    side->data.Start(timeUs, m_coding);
    side->ecm.Start();
}

void SessionDecoder::EndLine(Direction& side) {
    std::string text = side.line;
    side.line.clear();
    if (text.empty()) return;
    std::string shown = Printable(text);
    if (side.name == Fax::Capture::kToModem) {
        Emit(SessionEventKind::Command, side.lineStartUs, 0, side.name, shown, shown);
        Command(text);
    } else {
        Emit(SessionEventKind::Result, side.lineStartUs, 0, side.name, shown, shown);
        Result(text, side.lineStartUs);
    }
}

void SessionDecoder::AddTextByte(Direction& side, uint8_t byte, uint64_t timeUs) {
    if (byte == kCarriageReturn || byte == kLineFeed) {
        bool wasConnect = side.line == "CONNECT" && side.name == Fax::Capture::kFromModem;
        EndLine(side);
        // The LF after CONNECT's CR still belongs to the result, not to the data after it.
        if (wasConnect && byte == kCarriageReturn && side.mode != Mode::Text) side.skipLineFeed = true;
        return;
    }
    if (side.line.empty()) side.lineStartUs = timeUs;
    if (side.line.size() < kLongestLine) side.line += static_cast<char>(byte);
}

void SessionDecoder::Payload(Direction& side, uint8_t byte, uint64_t timeUs) {
    if (side.mode == Mode::Frames) {
        if (side.frame.size() < kLongestFrame) side.frame.push_back(byte);
    } else {
        side.data.Add(byte);
        side.data.Seen(timeUs);
        if (m_ecm) side.ecm.Add(byte);
    }
}

void SessionDecoder::EndData(Direction& side, uint64_t timeUs, bool complete) {
    const char* cut = complete ? "" : " (the capture ends before DLE ETX)";
    if (side.mode == Mode::Frames) {
        Fax::T30::Frame frame = Fax::T30::StripFcs(side.frame.data(), side.frame.size());
        std::string name = frame.IsWellFormed() ? Fax::T30::FcfName(frame.Kind()) : "frame?";
        if (frame.IsWellFormed()) m_lastFrame = name;
        Fax::T30::Settings settings;
        if (frame.IsWellFormed() && frame.Kind() == Fax::T30::kDcs) {
            const bool parsed = Fax::T30::ParseDcsFif(frame.Fif(), frame.FifSize(), settings);
            m_ecm = parsed && settings.ecm;
            m_bitsPerSecond = parsed ? settings.rate.bitsPerSecond : 0;
            m_coding = !parsed                   ? PageDataSummary::Coding::Mh
                       : settings.mmr            ? PageDataSummary::Coding::Mmr
                       : settings.twoDimensional ? PageDataSummary::Coding::Mr
                                                 : PageDataSummary::Coding::Mh;
        }
        m_phase.OnFrame(frame);
        Emit(SessionEventKind::Frame, side.frameStartUs, timeUs - side.frameStartUs, side.name, name,
             Fax::T30::DescribeFrameBytes(side.frame.data(), side.frame.size()) + cut + PhaseText());
        side.frame.clear();
    } else {
        side.data.Seen(timeUs);
        bool training = m_lastFrame == "DCS";
        const bool frames = m_ecm && !training;
        std::string name = training ? "TCF" : frames ? "ECM block" : "page " + std::to_string(++m_pages);
        const bool toModem = side.name == Fax::Capture::kToModem;
        std::string detail =
            frames ? name + ": " + side.ecm.Describe() + "; " + side.data.Describe(false, toModem, m_bitsPerSecond)
                   : name + ": " + side.data.Describe(!training, toModem, m_bitsPerSecond);
        m_phase.OnData();
        Emit(training ? SessionEventKind::Tcf : SessionEventKind::Page, side.data.StartUs(), side.data.DurationUs(),
             side.name, name, detail + cut + PhaseText());
        m_lastFrame.clear();
    }
    side.mode = Mode::Text;
}

// DLE DLE is one DLE, DLE SUB two, DLE ETX the end; any other DLE pair carries nothing.
void SessionDecoder::AddDataByte(Direction& side, uint8_t byte, uint64_t timeUs) {
    if (!side.afterDle) {
        if (byte == kDle) {
            side.afterDle = true;
        } else {
            Payload(side, byte, timeUs);
        }
        return;
    }
    side.afterDle = false;
    if (byte == kEtx) {
        EndData(side, timeUs, true);
    } else if (byte == kDle) {
        Payload(side, kDle, timeUs);
    } else if (byte == kSub) {
        Payload(side, kDle, timeUs);
        Payload(side, kDle, timeUs);
    }
}

void SessionDecoder::AddByte(Direction& side, uint8_t byte, uint64_t timeUs) {
    if (side.skipLineFeed) {
        side.skipLineFeed = false;
        if (byte == kLineFeed) return;
    }
    // A carrier lost before a frame's first octet gets a result line (NO CARRIER, ERROR)
    // where the frame was due: a frame starts with its address octet, never with CR or LF.
    if (side.mode == Mode::Frames && side.name == Fax::Capture::kFromModem && side.frame.empty() && !side.afterDle &&
        (byte == kCarriageReturn || byte == kLineFeed))
        side.mode = Mode::Text;
    if (side.mode == Mode::Text) {
        AddTextByte(side, byte, timeUs);
    } else {
        AddDataByte(side, byte, timeUs);
    }
}

// A gap between records is a silence only while neither side is carrying frames or data.
void SessionDecoder::Add(const Fax::Capture::CaptureRecord& record) {
    bool carrying = m_toModem.mode != Mode::Text || m_fromModem.mode != Mode::Text;
    if (m_haveRecord && !carrying && record.timeUs > m_lastRecordUs + kSilenceUs) {
        uint64_t gap = record.timeUs - m_lastRecordUs;
        char text[64];
        snprintf(text, sizeof text, "silence %.3f s", static_cast<double>(gap) / 1e6);
        Emit(SessionEventKind::Silence, m_lastRecordUs, gap, '-', "silence", text);
    }
    m_haveRecord = true;
    if (record.timeUs > m_lastRecordUs) m_lastRecordUs = record.timeUs;
    Direction& side = record.direction == Fax::Capture::kToModem ? m_toModem : m_fromModem;
    for (uint8_t byte : record.bytes) AddByte(side, byte, record.timeUs);
}

void SessionDecoder::Finish() {
    for (Direction* side : {&m_toModem, &m_fromModem}) {
        if (side->mode != Mode::Text) EndData(*side, m_lastRecordUs, false);
        EndLine(*side);
    }
}

}  // namespace CapView
