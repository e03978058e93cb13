#include "tools/dbgcapture/DebugOutputMonitor.h"

#include "tools/common/SystemErrorText.h"
#include "tools/common/TextConversion.h"

namespace DbgCapture {

namespace {

const wchar_t kBufferName[] = L"DBWIN_BUFFER";
const wchar_t kBufferReadyName[] = L"DBWIN_BUFFER_READY";
const wchar_t kDataReadyName[] = L"DBWIN_DATA_READY";
const DWORD kBufferBytes = 4096;
const DWORD kTextBytes = kBufferBytes - sizeof(DWORD);

std::string Failure(const char* what) {
    return std::string(what) + " failed: " + Tools::SystemErrorText(GetLastError());
}

}  // namespace

bool DebugOutputMonitor::Start(std::string& error) {
    m_bufferReady.reset(CreateEventW(nullptr, FALSE, FALSE, kBufferReadyName));
    if (m_bufferReady && GetLastError() == ERROR_ALREADY_EXISTS) {
        error = "another debug-output monitor is running (DBWIN_BUFFER_READY exists)";
        return false;
    }
    m_dataReady.reset(CreateEventW(nullptr, FALSE, FALSE, kDataReadyName));
    m_mapping.reset(CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, kBufferBytes, kBufferName));
    if (m_mapping) m_view.reset(MapViewOfFile(m_mapping.get(), FILE_MAP_READ, 0, 0, kBufferBytes));
    if (!m_bufferReady || !m_dataReady || !m_mapping || !m_view) {
        error = Failure("setting up the DBWIN buffer");
        return false;
    }
    SetEvent(m_bufferReady.get());
    return true;
}

bool DebugOutputMonitor::Next(DWORD timeoutMs, DebugMessage& message) {
    if (WaitForSingleObject(m_dataReady.get(), timeoutMs) != WAIT_OBJECT_0) return false;
    const BYTE* buffer = static_cast<const BYTE*>(m_view.get());
    message.processId = *reinterpret_cast<const DWORD*>(buffer);
    const char* text = reinterpret_cast<const char*>(buffer + sizeof(DWORD));
    size_t length = 0;
    while (length < kTextBytes && text[length] != 0) ++length;  // a writer may leave no terminator
    message.text = Tools::AnsiToUtf8(text, length);
    SetEvent(m_bufferReady.get());
    return true;
}

}  // namespace DbgCapture
