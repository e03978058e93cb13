#include "tools/logview/OutputStream.h"

#include <cstring>

namespace LogView {

namespace {

const size_t kBufferBytes = 256 * 1024;

class MemorySink : public OutputSink {
public:
    explicit MemorySink(std::string& text) : m_text(text) {}
    bool WriteAll(const char* bytes, size_t size, std::string&) override {
        m_text.append(bytes, size);
        return true;
    }

private:
    std::string& m_text;
};

}  // namespace

OutputStream OutputStream::ToMemory(std::string& text) { return OutputStream(std::make_unique<MemorySink>(text), ""); }

void OutputStream::Write(const std::string& bytes) {
    m_buffer += bytes;
    if (m_buffer.size() >= kBufferBytes) Flush();
}

void OutputStream::Write(const char* text) {
    m_buffer.append(text, std::strlen(text));
    if (m_buffer.size() >= kBufferBytes) Flush();
}

bool OutputStream::Flush() {
    if (!m_buffer.empty() && m_failure.empty() && m_sink) m_sink->WriteAll(m_buffer.data(), m_buffer.size(), m_failure);
    m_buffer.clear();
    return m_failure.empty();
}

}  // namespace LogView
