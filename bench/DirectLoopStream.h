// The loop device reached directly, as the limits use it (the program runs in the
// reference folder, beside the reference device library and trelwinfax32.dll).
#pragma once
#include <windows.h>

#include <string>

#include "bulk/io/KavrelAbi.h"
#include "utils/Handles.h"

namespace Bench {

// A loop-device stream reached without trelwinfax32.dll: the same two stream calls.
class DirectLoopStream {
public:
    DirectLoopStream();
    ~DirectLoopStream();
    DirectLoopStream(const DirectLoopStream&) = delete;
    DirectLoopStream& operator=(const DirectLoopStream&) = delete;

    Kavrel::Stream* stream() const { return m_stream; }

private:
    OrvikUtils::UniqueModule m_devices;
    Kavrel::Address* m_address = nullptr;
    Kavrel::Stream* m_stream = nullptr;
};

}  // namespace Bench
