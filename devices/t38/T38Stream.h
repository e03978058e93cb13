// The t38: device: a stream whose far side is the virtual Class 1 modem (T31Modem), its
// line UDPTL over one UDP socket, its far end a fixed peer (t38:udp:) or a SIP call
// (t38:sip:, the call control of devices/sip). Each datagram carries the newest IFP packet and the
// target's count of earlier ones; received datagrams go through UdptlReceiver, so each IFP
// reaches the modem once and in order. The modem runs inside the stream's calls: every
// read, write and wait first takes what the socket holds and what is due.
#pragma once
#include "../DeviceStream.h"
#include "../OwnedHandles.h"
#include "FixedPeerCall.h"
#include "T38CaptureFile.h"
#include "T31Modem.h"
#include "UdptlReceiver.h"

namespace Devices {

const unsigned long kMaxUdptlDatagram = 1400;  // fits one Ethernet frame with its headers
const unsigned long kMaxIfpOctets = 600;       // an IFP kept for redundancy

class HeapModem : public HeapObject, public T31Modem {
public:
    HeapModem(IfpLine& line, CallControl& call, const T31Options& options) : T31Modem(line, call, options) {}
};

class T38Stream : public DeviceStream, private IfpLine, private IfpSink {
public:
    T38Stream(const PortTarget& target, unsigned long selector) : DeviceStream(target, selector) {}
    ~T38Stream() override;

protected:
    Kavrel::HRESULT_T OpenDevice() override;
    void CloseDevice() override;
    Kavrel::HRESULT_T WriteDevice(const unsigned char* data, unsigned long length, unsigned long* written) override;
    Kavrel::HRESULT_T ReadDevice(unsigned char* data, unsigned long capacity, unsigned long* received) override;
    unsigned long AvailableOnDevice() override;
    Kavrel::HRESULT_T DiscardInput() override;

private:
    // IfpLine
    void SendIfp(const IfpPacket& packet) override;
    // IfpSink
    void OnIfp(unsigned short sequence, const unsigned char* ifp, unsigned long length, bool recovered) override;
    void OnLost(unsigned short sequence, unsigned long count) override;

    // The UDPTL socket on port (0: any free one); *bound is the port it got.
    Kavrel::HRESULT_T Bind(unsigned long port, unsigned short* bound);
    Kavrel::HRESULT_T OpenCallControl(unsigned short* localPort);
    // Takes the waiting datagrams and runs the modem; then waits at most waitMs for a
    // datagram or for the modem's next due time, whichever comes first.
    void Pump(unsigned long waitMs);
    void ReceiveWaiting();
    // Waits until the modem has bytes for the application or timeoutMs passed.
    void WaitForOutput(unsigned long timeoutMs);
    void ReleaseModem();

    WinsockSession m_winsock;
    OwnedSocket m_socket;
    T38Address m_peer;
    CallControl* m_call = nullptr;
    FixedPeerCall* m_fixedPeer = nullptr;  // m_call when the far end is a fixed peer
    HeapModem* m_modem = nullptr;
    UdptlReceiver m_receiver;
    unsigned short m_nextSequence = 0;
    unsigned char m_history[kT38MaxRedundancy][kMaxIfpOctets] = {};
    unsigned long m_historyLength[kT38MaxRedundancy] = {};
    unsigned m_historyCount = 0;
    unsigned long m_badDatagrams = 0;
    T38CaptureFile m_capture;
};

}  // namespace Devices
