// Buffered output to a file made for it or to standard output; a failed write is
// remembered and reported once, at the end.
#pragma once
#include <string>

#include "utils/Handles.h"

namespace LogView {

class OutputStream {
public:
    static OutputStream ToStandardOutput();
    // Creates (or empties) the file; Failure() says why when it cannot.
    static OutputStream ToFile(const std::wstring& path);

    OutputStream(OutputStream&&) = default;
    ~OutputStream() { Flush(); }

    void Write(const std::string& bytes);
    void Write(const char* text);
    bool Flush();
    const std::string& Failure() const { return m_failure; }

private:
    OutputStream() = default;

    OrvikUtils::UniqueFile m_owned;
    HANDLE m_handle = INVALID_HANDLE_VALUE;
    std::string m_buffer;
    std::string m_failure;
    std::string m_name;
};

}  // namespace LogView
