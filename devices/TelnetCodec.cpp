#include "TelnetCodec.h"

namespace Devices {

using namespace Telnet;

void TelnetDecoder::Reset() {
    m_state = State::Data;
    m_subnegotiationLength = 0;
}

unsigned long TelnetDecoder::Decode(const unsigned char* raw, unsigned long length, unsigned char* data,
                                    TelnetListener& listener) {
    unsigned long count = 0;
    for (unsigned long i = 0; i < length && m_state != State::Failed; ++i) {
        unsigned char byte = raw[i];
        if (Take(byte, listener)) data[count++] = byte;
    }
    return count;
}

bool TelnetDecoder::Take(unsigned char byte, TelnetListener& listener) {
    switch (m_state) {
        case State::Data:
            if (byte != kIac) return true;
            m_state = State::Command;
            return false;
        case State::Command:
            if (byte == kIac) {
                m_state = State::Data;
                return true;  // a doubled 0xFF
            }
            TakeCommand(byte);
            return false;
        case State::Option:
            m_state = State::Data;
            listener.OnNegotiation(m_verb, byte);
            return false;
        case State::SubnegotiationOption:
            m_subnegotiationOption = byte;
            m_subnegotiationLength = 0;
            m_state = State::Subnegotiation;
            return false;
        case State::Subnegotiation: TakeSubnegotiationByte(byte); return false;
        case State::SubnegotiationCommand: TakeSubnegotiationCommand(byte, listener); return false;
        case State::Failed: return false;
    }
    return false;
}

// After IAC in the data: a negotiation, the start of a subnegotiation, or a one-byte
// command (NOP, GA, DM, a stray SE, ...) that is simply consumed.
void TelnetDecoder::TakeCommand(unsigned char byte) {
    if (byte == kWill || byte == kWont || byte == kDo || byte == kDont) {
        m_verb = byte;
        m_state = State::Option;
    } else if (byte == kSubnegotiationBegin) {
        m_state = State::SubnegotiationOption;
    } else {
        m_state = State::Data;
    }
}

void TelnetDecoder::TakeSubnegotiationByte(unsigned char byte) {
    if (byte == kIac) m_state = State::SubnegotiationCommand;
    else AppendSubnegotiation(byte);
}

void TelnetDecoder::AppendSubnegotiation(unsigned char byte) {
    if (m_subnegotiationLength == kMaxSubnegotiation) m_state = State::Failed;
    else m_subnegotiation[m_subnegotiationLength++] = byte;
}

// After IAC inside a subnegotiation: SE ends it, IAC is a doubled 0xFF of its content;
// anything else ends a malformed subnegotiation unreported and counts as a command.
void TelnetDecoder::TakeSubnegotiationCommand(unsigned char byte, TelnetListener& listener) {
    if (byte == kIac) {
        m_state = State::Subnegotiation;
        AppendSubnegotiation(byte);
        return;
    }
    m_state = State::Data;
    if (byte == kSubnegotiationEnd) {
        listener.OnSubnegotiation(m_subnegotiationOption, m_subnegotiation, m_subnegotiationLength);
    } else {
        TakeCommand(byte);
    }
}

unsigned long EncodeTelnetData(const unsigned char* data, unsigned long length, unsigned char* out,
                               unsigned long capacity, unsigned long* consumed) {
    unsigned long written = 0;
    unsigned long taken = 0;
    for (; taken < length; ++taken) {
        bool doubled = data[taken] == kIac;
        if (written + (doubled ? 2 : 1) > capacity) break;
        out[written++] = data[taken];
        if (doubled) out[written++] = kIac;
    }
    *consumed = taken;
    return written;
}

unsigned long DataBytesSent(const unsigned char* data, unsigned long consumed, unsigned long sentRaw, bool* cutPair) {
    *cutPair = false;
    unsigned long raw = 0;
    unsigned long count = 0;
    for (; count < consumed && raw < sentRaw; ++count) {
        raw += data[count] == kIac ? 2 : 1;
        if (raw > sentRaw) *cutPair = true;
    }
    return count;
}

}  // namespace Devices
