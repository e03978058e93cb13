// Follows a Class 1 modem exchange record by record: text lines in command mode (AT
// commands to the modem, result codes from it); after CONNECT, the data of the last
// +FTH/+FRH (HDLC frames, named by T.30) or +FTM/+FRM (TCF after a DCS, else a page, or in
// error correction mode a block of FCD and RCP frames), with DLE unstuffing up to DLE ETX;
// gaps of more than 100 ms between records are silences. Frames and data name the phase of
// the session they came in (B, C, D, E, and the ECM page and block).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "fax/capture/CaptureReader.h"
#include "fax/t30/SessionPhase.h"
#include "tools/capview/EcmDataSummary.h"
#include "tools/capview/PageDataSummary.h"
#include "tools/capview/SessionEvent.h"

namespace CapView {

class SessionDecoder {
public:
    explicit SessionDecoder(SessionSink& sink) : m_sink(sink) {}
    void Add(const Fax::Capture::CaptureRecord& record);
    // Whatever was still open (a line without its end, data without DLE ETX) is told.
    void Finish();

private:
    enum class DataCommand { None, TransmitFrames, ReceiveFrames, TransmitData, ReceiveData };
    enum class Mode { Text, Frames, Data };

    struct Direction {
        char name;
        Mode mode = Mode::Text;
        std::string line;
        uint64_t lineStartUs = 0;
        bool afterDle = false;
        bool skipLineFeed = false;
        std::vector<uint8_t> frame;
        uint64_t frameStartUs = 0;
        PageDataSummary data;
        EcmDataSummary ecm;  // the same data as frames, after a DCS that chose ECM
    };

    void AddByte(Direction& side, uint8_t byte, uint64_t timeUs);
    void AddTextByte(Direction& side, uint8_t byte, uint64_t timeUs);
    void AddDataByte(Direction& side, uint8_t byte, uint64_t timeUs);
    void Payload(Direction& side, uint8_t byte, uint64_t timeUs);
    void EndLine(Direction& side);
    void EndData(Direction& side, uint64_t timeUs, bool complete);
    void Command(const std::string& text);
    void Result(const std::string& text, uint64_t timeUs);
    std::string PhaseText() const;
    void Emit(SessionEventKind kind, uint64_t startUs, uint64_t durationUs, char direction, std::string name,
              std::string detail);

    SessionSink& m_sink;
    Direction m_toModem{Fax::Capture::kToModem};
    Direction m_fromModem{Fax::Capture::kFromModem};
    DataCommand m_pending = DataCommand::None;
    bool m_haveRecord = false;
    uint64_t m_lastRecordUs = 0;
    std::string m_lastFrame;  // name of the last frame either way: DCS before TCF
    bool m_ecm = false;       // the last DCS chose error correction mode: page data is frames
    PageDataSummary::Coding m_coding = PageDataSummary::Coding::Mh;  // the last DCS's coding
    unsigned m_bitsPerSecond = 0;                                    // the last DCS's rate (0: none seen)
    unsigned m_pages = 0;
    Fax::T30::SessionPhase m_phase;  // told after each frame and each piece of data
};

}  // namespace CapView
