// One channel through the six functions of trelwinfax32.dll, with a transcript on stdout.
// Every operation returns an exit code (ExitCodes.h) and explains a failure on stderr; a stop
// raised (Ctrl-C) ends the operation at its next piece with kExitInterrupted.
#pragma once
#include <string>
#include <vector>

#include "fax/channel/BulkExports.h"
#include "fax/modem/StopSignal.h"
#include "tools/faxbulk/ProgressBar.h"

namespace FaxBulk {

class ChannelSession {
public:
    ChannelSession(const Fax::BulkExports& bulk, const Fax::StopSignal& stop) : m_bulk(bulk), m_stop(stop) {}
    ChannelSession(const ChannelSession&) = delete;
    ChannelSession& operator=(const ChannelSession&) = delete;
    ~ChannelSession();

    int Open(const std::string& port);
    int Send(const std::string& bytes);
    int SendFile(const std::wstring& path);
    // Sends a file in pieces and reads each piece back from an echoing device.
    int EchoFile(const std::wstring& path);
    // Reads what arrives within milliseconds; stops early when the line falls quiet after data.
    int Read(unsigned long milliseconds);
    int Available();
    int Flush();
    int Close();

private:
    // Writes all bytes; progress, when given, follows each piece.
    int WriteAll(const char* data, size_t length, ProgressBar* progress, size_t base);
    int ReadExactly(char* data, size_t length);
    // kExitInterrupted with its message once the stop is raised, else kExitOk.
    int CheckStop(const std::string& what, size_t bytes) const;

    const Fax::BulkExports& m_bulk;
    const Fax::StopSignal& m_stop;
    bool m_open = false;
};

// The content of a local file; false with a message when it cannot be read.
bool ReadWholeFile(const std::wstring& path, std::vector<char>& content, std::string& error);

}  // namespace FaxBulk
