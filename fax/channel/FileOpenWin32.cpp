#include "fax/channel/FileOpen.h"

#include <windows.h>

#include <io.h>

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

bool FlushFileToDisk(std::FILE* file) { return std::fflush(file) == 0 && _commit(_fileno(file)) == 0; }

bool SeekFileTo(std::FILE* file, uint64_t offset) {
    return offset <= INT64_MAX && _fseeki64(file, static_cast<long long>(offset), SEEK_SET) == 0;
}

bool ReplaceFileByName(const std::string& from, const std::string& to, std::string& reason) {
    std::wstring wideFrom, wideTo;
    if (!Utf8NameToWide(from, wideFrom) || !Utf8NameToWide(to, wideTo)) {
        reason = "the name is empty or not valid UTF-8";
        return false;
    }
    if (MoveFileExW(wideFrom.c_str(), wideTo.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) return true;
    reason = "error " + std::to_string(GetLastError());
    return false;
}

}  // namespace Fax
