// An open capture file read and decoded into the sinks given, record by record.
#pragma once
#include <windows.h>

#include <string>
#include <vector>

#include "tools/capview/SessionEvent.h"

namespace CapView {

// Empty when the whole file was a well-formed capture; else what is wrong with it.
std::string DecodeCaptureFile(HANDLE file, const std::vector<SessionSink*>& sinks);

}  // namespace CapView
