// A T.38 line's capture (devices/t38/T38Capture.h) as session events on the line's lane: each
// IFP packet sent or received with its UDPTL sequence number, indicator or data type and fields,
// whether redundancy brought it, the packets lost for good; at the end what the line carried.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "tools/capview/SessionEvent.h"

namespace CapView {

// Whether bytes begin a T.38 capture.
bool IsT38CaptureStart(const uint8_t* bytes, size_t length);

// Empty when bytes were a whole T.38 capture; else what is wrong (the events up to there are given).
std::string DecodeT38Capture(const std::vector<uint8_t>& bytes, SessionSink& sink);

}  // namespace CapView
