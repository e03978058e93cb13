// A capture file (disk files only) read and decoded into the sinks given, record by record.
#pragma once
#include <string>
#include <vector>

#include "tools/capview/SessionEvent.h"

namespace CapView {

struct CaptureDecoding {
    bool opened = false;
    std::string problem;  // empty when the whole file was a well-formed capture
};

CaptureDecoding DecodeCaptureFile(const std::wstring& path, const std::vector<SessionSink*>& sinks);

}  // namespace CapView
