#include "tools/logview/OutputStream.h"

#include <cstring>

#include "tools/common/SystemErrorText.h"
#include "tools/common/TextConversion.h"

namespace LogView {

namespace {

const size_t kBufferBytes = 256 * 1024;

}  // namespace

OutputStream OutputStream::ToStandardOutput() {
    OutputStream out;
    out.m_handle = GetStdHandle(STD_OUTPUT_HANDLE);
    out.m_name = "standard output";
    return out;
}

OutputStream OutputStream::ToFile(const std::wstring& path) {
    OutputStream out;
    out.m_name = Tools::WideToUtf8(path);
    out.m_owned.reset(CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!out.m_owned) out.m_failure = "cannot create " + out.m_name + ": " + Tools::SystemErrorText(GetLastError());
    out.m_handle = out.m_owned.get();
    return out;
}

void OutputStream::Write(const std::string& bytes) {
    m_buffer += bytes;
    if (m_buffer.size() >= kBufferBytes) Flush();
}

void OutputStream::Write(const char* text) {
    m_buffer.append(text, std::strlen(text));
    if (m_buffer.size() >= kBufferBytes) Flush();
}

bool OutputStream::Flush() {
    if (m_buffer.empty() || !m_failure.empty() || m_handle == INVALID_HANDLE_VALUE) {
        m_buffer.clear();
        return m_failure.empty();
    }
    size_t done = 0;
    while (done < m_buffer.size()) {
        DWORD wrote = 0;
        if (!WriteFile(m_handle, m_buffer.data() + done, static_cast<DWORD>(m_buffer.size() - done), &wrote, nullptr) ||
            wrote == 0) {
            m_failure = "cannot write to " + m_name + ": " + Tools::SystemErrorText(GetLastError());
            break;
        }
        done += wrote;
    }
    m_buffer.clear();
    return m_failure.empty();
}

}  // namespace LogView
