// Buffered output to a file made for it, to standard output or to memory; a failed write is
// remembered and reported once, at the end. Where the bytes go is a sink: the system's side
// is OutputStreamWin32.cpp in the product, OutputStreamPosix.cpp in the native fuzz build.
#pragma once
#include <cstddef>
#include <memory>
#include <string>

namespace LogView {

// The end of an output stream: takes all of the bytes, or false with the reason.
class OutputSink {
public:
    virtual ~OutputSink() = default;
    virtual bool WriteAll(const char* bytes, size_t size, std::string& failure) = 0;
};

class OutputStream {
public:
    static OutputStream ToStandardOutput();
    // Creates (or empties) the file; Failure() says why when it cannot.
    static OutputStream ToFile(const std::wstring& path);
    // Appends everything to text (for callers that look at what was written).
    static OutputStream ToMemory(std::string& text);

    OutputStream(OutputStream&&) = default;
    ~OutputStream() { Flush(); }

    void Write(const std::string& bytes);
    void Write(const char* text);
    bool Flush();
    const std::string& Failure() const { return m_failure; }

private:
    OutputStream(std::unique_ptr<OutputSink> sink, std::string failure)
        : m_sink(std::move(sink)), m_failure(std::move(failure)) {}

    std::unique_ptr<OutputSink> m_sink;  // null: nowhere to go (the failure says why)
    std::string m_buffer;
    std::string m_failure;
};

}  // namespace LogView
