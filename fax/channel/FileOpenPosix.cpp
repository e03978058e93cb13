#include <cerrno>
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

}  // namespace Fax
