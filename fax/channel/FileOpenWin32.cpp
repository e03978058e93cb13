#include "fax/channel/FileOpen.h"

#include <cerrno>
#include <cstring>

#include "fax/channel/Utf8Name.h"

namespace Fax {

// Through the wide CRT function, so that any character of a Windows file name works.
std::FILE* OpenFileByName(const std::string& path, const char* mode, std::string& reason) {
    std::wstring widePath;
    if (!Utf8NameToWide(path, widePath)) {
        reason = "the name is empty or not valid UTF-8";
        return nullptr;
    }
    const std::wstring wideMode(mode, mode + std::strlen(mode));
    std::FILE* file = _wfopen(widePath.c_str(), wideMode.c_str());
    if (!file) reason = std::string("cannot open: ") + std::strerror(errno);
    return file;
}

}  // namespace Fax
