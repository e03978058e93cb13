// The "loop" device: an in-memory echo. What is written is waiting to be read, in
// order, up to kLoopCapacity bytes; a write stores what fits and reports that count.
// Nothing can arrive while the caller waits (the stream has one user), so reads and
// QueryAvailable never wait; both selectors behave alike.
#pragma once
#include "DeviceStream.h"

namespace Devices {

const unsigned long kLoopCapacity = 65536;

class LoopStream : public DeviceStream {
public:
    LoopStream(const PortTarget& target, unsigned long selector) : DeviceStream(target, selector) {}

protected:
    Kavrel::HRESULT_T OpenDevice() override;
    void CloseDevice() override;
    Kavrel::HRESULT_T WriteDevice(const unsigned char* data, unsigned long length, unsigned long* written) override;
    Kavrel::HRESULT_T ReadDevice(unsigned char* data, unsigned long capacity, unsigned long* received) override;
    unsigned long AvailableOnDevice() override;
    Kavrel::HRESULT_T DiscardInput() override;

private:
    HeapBuffer m_ring;
    unsigned long m_head = 0;   // index of the oldest waiting byte
    unsigned long m_count = 0;  // bytes waiting
};

}  // namespace Devices
