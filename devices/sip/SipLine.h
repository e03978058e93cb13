// The far end of a t38:sip: port: the SIP call control over Winsock, made from the port
// name's parts on the process heap, as the T.38 stream owns its call control.
#pragma once
#include "../HeapObject.h"
#include <kavrel/Kavrel.h>
#include "../PortName.h"
#include "SipCallControl.h"
#include "WinsockSipSystem.h"

namespace Devices {
namespace Sip {

class SipLine : public CallControl, public HeapObject {
public:
    // Opens the SIP socket on the name's local port and starts the agent (REGISTER when the
    // name asks for it); null with *result set when the socket or the server is none.
    static SipLine* Open(const PortTarget& target, Kavrel::HRESULT_T* result);
    // A line let go during a call ends it (BYE, or CANCEL while it rings): the stream may be
    // disposed without a hang-up first.
    ~SipLine() override { m_control.HangUp(); }

    CallResult Dial(const char* number, T38Endpoint& media) override { return m_control.Dial(number, media); }
    bool PollIncoming() override { return m_control.PollIncoming(); }
    CallResult Answer(T38Endpoint& media) override { return m_control.Answer(media); }
    void HangUp() override { m_control.HangUp(); }
    bool Ended() override { return m_control.Ended(); }
    bool Moved(T38Address& remote) override { return m_control.Moved(remote); }

private:
    explicit SipLine(const SipAccount& account) : m_control(m_system, account) {}

    WinsockSipSystem m_system;
    SipCallControl m_control;
};

}  // namespace Sip
}  // namespace Devices
