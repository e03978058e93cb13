#include "fax/page/FileBytes.h"

#include <cstdio>
#include <memory>

#include "fax/channel/FileOpen.h"

namespace Fax {
namespace {

struct FileCloser {
    void operator()(FILE* file) const { std::fclose(file); }
};
using UniqueCFile = std::unique_ptr<FILE, FileCloser>;

bool Open(const std::string& path, const char* mode, UniqueCFile& file, std::string& error) {
    std::string reason;
    file.reset(OpenFileByName(path, mode, reason));
    if (!file) {
        error = FileError(path, reason);
        return false;
    }
    return true;
}

}  // namespace

std::string FileError(const std::string& path, const std::string& reason) { return path + ": " + reason; }

bool ReadFileBytes(const std::string& path, std::vector<uint8_t>& bytes, std::string& error) {
    UniqueCFile file;
    if (!Open(path, "rb", file, error)) {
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
    if (!Open(path, "wb", file, error)) {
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
