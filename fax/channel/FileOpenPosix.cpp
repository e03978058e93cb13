#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "fax/channel/FileOpen.h"

namespace Fax {

// File names here are bytes, UTF-8 by convention.
std::FILE* OpenFileByName(const std::string& path, const char* mode, std::string& reason) {
    if (path.empty()) {
        reason = "the name is empty or not valid UTF-8";
        return nullptr;
    }
    std::FILE* file = std::fopen(path.c_str(), mode);
    if (!file) reason = std::string("cannot open: ") + std::strerror(errno);
    return file;
}

bool FlushFileToDisk(std::FILE* file) { return std::fflush(file) == 0 && fsync(fileno(file)) == 0; }

bool SeekFileTo(std::FILE* file, uint64_t offset) {
    return offset <= INT64_MAX && fseeko(file, static_cast<off_t>(offset), SEEK_SET) == 0;
}

bool ReplaceFileByName(const std::string& from, const std::string& to, std::string& reason) {
    if (std::rename(from.c_str(), to.c_str()) == 0) return true;
    reason = std::strerror(errno);
    return false;
}

}  // namespace Fax
