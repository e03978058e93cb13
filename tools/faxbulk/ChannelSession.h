// One channel through the six functions of trelwinfax32.dll, with a transcript on stdout.
// Every operation returns an exit code (ExitCodes.h) and explains a failure on stderr.
#pragma once
#include <string>
#include <vector>

#include "fax/channel/BulkExports.h"
#include "tools/faxbulk/ProgressBar.h"

namespace FaxBulk {

class ChannelSession {
public:
    explicit ChannelSession(const Fax::BulkExports& bulk) : m_bulk(bulk) {}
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

    const Fax::BulkExports& m_bulk;
    bool m_open = false;
};

// The content of a local file; false with a message when it cannot be read.
bool ReadWholeFile(const std::wstring& path, std::vector<char>& content, std::string& error);

}  // namespace FaxBulk
