// The receiving side of the DBWIN protocol, through which OutputDebugString reaches a
// monitor when no debugger is attached: a 4096-byte mapping "DBWIN_BUFFER" (process id,
// then the text) and two auto-reset events, "DBWIN_BUFFER_READY" (the monitor is free)
// and "DBWIN_DATA_READY" (a writer has filled the buffer).
#pragma once
#include <windows.h>

#include <string>

#include "utils/Handles.h"

namespace DbgCapture {

struct DebugMessage {
    DWORD processId = 0;
    std::string text;  // UTF-8
};

class DebugOutputMonitor {
public:
    // False with a message when another monitor owns the buffer or a call fails.
    bool Start(std::string& error);
    // Waits up to timeoutMs for the next message; false when none came.
    bool Next(DWORD timeoutMs, DebugMessage& message);

private:
    OrvikUtils::UniqueHandle m_bufferReady;
    OrvikUtils::UniqueHandle m_dataReady;
    OrvikUtils::UniqueHandle m_mapping;
    OrvikUtils::UniqueView m_view;
};

}  // namespace DbgCapture
