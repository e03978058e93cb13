#include "fax/page/FileBytes.h"

#include <windows.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

namespace Fax {
namespace {

struct FileCloser {
    void operator()(FILE* file) const { std::fclose(file); }
};
using UniqueCFile = std::unique_ptr<FILE, FileCloser>;

bool WidePath(const std::string& path, std::wstring& wide) {
    if (path.empty()) {
        return false;
    }
    const int length = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path.data(),
                                           static_cast<int>(path.size()), nullptr, 0);
    if (length <= 0) {
        return false;
    }
    wide.assign(static_cast<size_t>(length), L'\0');
    return MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path.data(), static_cast<int>(path.size()),
                               &wide[0], length) == length;
}

bool Open(const std::string& path, const wchar_t* mode, UniqueCFile& file, std::string& error) {
    std::wstring wide;
    if (!WidePath(path, wide)) {
        error = FileError(path, "the name is empty or not valid UTF-8");
        return false;
    }
    file.reset(_wfopen(wide.c_str(), mode));
    if (!file) {
        error = FileError(path, std::string("cannot open: ") + std::strerror(errno));
        return false;
    }
    return true;
}

}  // namespace

std::string FileError(const std::string& path, const std::string& reason) { return path + ": " + reason; }

bool ReadFileBytes(const std::string& path, std::vector<uint8_t>& bytes, std::string& error) {
    UniqueCFile file;
    if (!Open(path, L"rb", file, error)) {
        return false;
    }
    bytes.clear();
    uint8_t chunk[16 * 1024];
    size_t got = 0;
    while ((got = std::fread(chunk, 1, sizeof chunk, file.get())) > 0) {
        if (bytes.size() + got > kMaxPageFileBytes) {
            error = FileError(path, "larger than " + std::to_string(kMaxPageFileBytes >> 20) + " MiB");
            return false;
        }
        bytes.insert(bytes.end(), chunk, chunk + got);
    }
    if (std::ferror(file.get())) {
        error = FileError(path, "read failed");
        return false;
    }
    return true;
}

bool WriteFileBytes(const std::string& path, const std::vector<uint8_t>& bytes, std::string& error) {
    UniqueCFile file;
    if (!Open(path, L"wb", file, error)) {
        return false;
    }
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file.get()) == bytes.size();
    if (std::fclose(file.release()) != 0 || !written) {
        error = FileError(path, "write failed");
        return false;
    }
    return true;
}

}  // namespace Fax
