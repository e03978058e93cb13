// The system's side of OutputStream: standard output and files through Win32 handles.
#include <windows.h>

#include "tools/common/SystemErrorText.h"
#include "tools/common/TextConversion.h"
#include "tools/logview/OutputStream.h"
#include "utils/Handles.h"

namespace LogView {

namespace {

class HandleSink : public OutputSink {
public:
    HandleSink(HANDLE handle, OrvikUtils::UniqueFile owned, std::string name)
        : m_handle(handle), m_owned(std::move(owned)), m_name(std::move(name)) {}

    bool WriteAll(const char* bytes, size_t size, std::string& failure) override {
        for (size_t done = 0; done < size;) {
            DWORD wrote = 0;
            if (!WriteFile(m_handle, bytes + done, static_cast<DWORD>(size - done), &wrote, nullptr) || wrote == 0) {
                failure = "cannot write to " + m_name + ": " + Tools::SystemErrorText(GetLastError());
                return false;
            }
            done += wrote;
        }
        return true;
    }

private:
    HANDLE m_handle;
    OrvikUtils::UniqueFile m_owned;
    std::string m_name;
};

}  // namespace

OutputStream OutputStream::ToStandardOutput() {
    HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    if (out == INVALID_HANDLE_VALUE || out == nullptr) return OutputStream(nullptr, "");
    return OutputStream(std::make_unique<HandleSink>(out, OrvikUtils::UniqueFile(), "standard output"), "");
}

OutputStream OutputStream::ToFile(const std::wstring& path) {
    const std::string name = Tools::WideToUtf8(path);
    OrvikUtils::UniqueFile file(CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                                            FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return OutputStream(nullptr, "cannot create " + name + ": " + Tools::SystemErrorText(GetLastError()));
    HANDLE handle = file.get();
    return OutputStream(std::make_unique<HandleSink>(handle, std::move(file), name), "");
}

}  // namespace LogView
