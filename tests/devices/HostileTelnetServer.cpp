#include "tests/devices/HostileTelnetServer.h"

#include "tests/devices/TcpPeer.h"

#include <string>

namespace DeviceTests {

namespace {

const char IAC = '\xFF', SB = '\xFA', SE = '\xF0', WILL = '\xFB', DO = '\xFD', DONT = '\xFE', NOP = '\xF1';
const char COMPORT = 44;
const size_t kFloodChunk = 65536;
const unsigned long long kMaxFlood = 256ull * 1024 * 1024;  // far past any buffer the client may keep
const DWORD kPacketGapMs = 2;                               // lets each packet travel alone

std::string Subnegotiation(const std::string& content) {
    return std::string{IAC, SB, COMPORT} + content + std::string{IAC, SE};
}

// What ser2net answers to the opening requests, and the two SET-CONTROLs it leaves out.
std::string FullAnswers() {
    std::string a = {IAC, WILL, 0, IAC, DO, 0, IAC, WILL, 3, IAC, DO, 3, IAC, DO, COMPORT};
    for (std::string answer : {std::string{101, 0, 1, '\xC2', 0}, std::string{102, 8}, std::string{103, 1},
                               std::string{104, 1}, std::string{105, 3}, std::string{105, 8}, std::string{105, 11}}) {
        a += Subnegotiation(answer);
    }
    return a;
}

bool SendAll(SOCKET s, const std::string& bytes) {
    return send(s, bytes.data(), static_cast<int>(bytes.size()), 0) == static_cast<int>(bytes.size());
}

// The data escaped, with a command after every seventh byte: a NOP, a modem-state
// notification, an offer of ECHO, in turn.
std::string ScriptedStream() {
    const std::string commands[] = {{IAC, NOP}, Subnegotiation({107, '\x30'}), {IAC, WILL, 1}};
    std::string raw;
    std::string data = HostileTelnetServer::ScriptedData();
    for (size_t i = 0; i < data.size(); ++i) {
        raw += data[i];
        if (data[i] == IAC) raw += IAC;
        if (i % 7 == 6) raw += commands[(i / 7) % 3];
    }
    return raw;
}

}  // namespace

std::string HostileTelnetServer::ScriptedData() {
    std::string data;
    for (int i = 0; i < 256; ++i) data += static_cast<char>(i);
    data += std::string(40, IAC) + "end";
    return data;
}

HostileTelnetServer::HostileTelnetServer(HostileBehaviour behaviour) : m_behaviour(behaviour) {
    m_listener = ListenOnLoopback(m_port);
    if (m_listener != INVALID_SOCKET) m_thread = std::thread([this] { Serve(); });
}

HostileTelnetServer::~HostileTelnetServer() {
    m_stopping = true;
    if (m_thread.joinable()) m_thread.join();
    if (m_listener != INVALID_SOCKET) closesocket(m_listener);
}

void HostileTelnetServer::Serve() {
    while (!m_stopping && !Readable(m_listener)) {
    }
    if (m_stopping) return;
    SOCKET connection = accept(m_listener, nullptr, nullptr);
    if (connection == INVALID_SOCKET) return;
    while (!m_stopping && !Readable(connection)) {
    }
    char requests[512];
    if (recv(connection, requests, sizeof(requests), 0) > 0) Misbehave(connection);
    // Stay until the client goes (or the test ends), except where closing is the point.
    while (m_behaviour != HostileBehaviour::CloseDuringNegotiation && !m_stopping) {
        if (Readable(connection) && recv(connection, requests, sizeof(requests), 0) <= 0) break;
    }
    closesocket(connection);
}

// The client's first data after the negotiation: the cue for the misbehaviour proper.
bool HostileTelnetServer::AwaitBytes(SOCKET connection) {
    while (!m_stopping && !Readable(connection)) {
    }
    char cue[64];
    return !m_stopping && recv(connection, cue, sizeof(cue), 0) > 0;
}

void HostileTelnetServer::Misbehave(SOCKET connection) {
    switch (m_behaviour) {
        case HostileBehaviour::RefuseOption: SendAll(connection, {IAC, DONT, COMPORT}); return;
        case HostileBehaviour::CloseDuringNegotiation:
        case HostileBehaviour::NeverAnswer: return;
        case HostileBehaviour::EndlessSubnegotiation: {
            if (!SendAll(connection, FullAnswers()) || !AwaitBytes(connection) ||
                !SendAll(connection, {IAC, SB, COMPORT, 107})) {
                return;
            }
            const std::string flood(kFloodChunk, 'x');
            while (!m_stopping && m_floodSent < kMaxFlood && SendAll(connection, flood)) m_floodSent += flood.size();
            return;
        }
        case HostileBehaviour::IacAtEndOfEveryPacket: {
            if (!SendAll(connection, FullAnswers()) || !AwaitBytes(connection)) return;
            std::string raw = ScriptedStream();
            size_t start = 0;
            for (size_t i = 0; i < raw.size(); ++i) {
                if (raw[i] != IAC && i + 1 < raw.size()) continue;
                if (!SendAll(connection, raw.substr(start, i + 1 - start))) return;
                start = i + 1;
                Sleep(kPacketGapMs);
            }
            return;
        }
    }
}

}  // namespace DeviceTests
