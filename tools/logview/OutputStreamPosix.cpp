// The system's side of OutputStream in a native build: standard output and files as
// stdio streams.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "tools/logview/OutputStream.h"

namespace LogView {

namespace {

class StdioSink : public OutputSink {
public:
    StdioSink(std::FILE* file, bool owned, std::string name) : m_file(file), m_owned(owned), m_name(std::move(name)) {}
    ~StdioSink() override {
        if (m_owned) std::fclose(m_file);
    }

    bool WriteAll(const char* bytes, size_t size, std::string& failure) override {
        if (std::fwrite(bytes, 1, size, m_file) == size && std::fflush(m_file) == 0) return true;
        failure = "cannot write to " + m_name + ": " + std::strerror(errno);
        return false;
    }

private:
    std::FILE* m_file;
    bool m_owned;
    std::string m_name;
};

}  // namespace

OutputStream OutputStream::ToStandardOutput() {
    return OutputStream(std::make_unique<StdioSink>(stdout, false, "standard output"), "");
}

// The wide name in the locale's multibyte encoding, as the system's file names are.
OutputStream OutputStream::ToFile(const std::wstring& path) {
    std::string name(path.size() * MB_CUR_MAX + 1, '\0');
    const size_t length = std::wcstombs(&name[0], path.c_str(), name.size());
    if (length == static_cast<size_t>(-1)) return OutputStream(nullptr, "cannot create a file of that name");
    name.resize(length);
    std::FILE* file = std::fopen(name.c_str(), "wb");
    if (!file) return OutputStream(nullptr, "cannot create " + name + ": " + std::strerror(errno));
    return OutputStream(std::make_unique<StdioSink>(file, true, name), "");
}

}  // namespace LogView
