// Opening a file the user named for reading, disk files only: a device name (COM7.log,
// NUL, CON, \\.\pipe\x) is refused before anything opens it, since opening a device
// already acts on it (DTR on a serial line, a client on a pipe), and whatever still turns
// out not to be a disk file after opening is closed unread.
#pragma once
#include <string>

#include "utils/Handles.h"

namespace Tools {

struct DiskFileOpen {
    OrvikUtils::UniqueFile file;
    std::string failure;  // empty on success: why the file was not opened, with its path
};

DiskFileOpen OpenDiskFileForReading(const std::wstring& path);

}  // namespace Tools
