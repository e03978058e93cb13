// A file opened by its UTF-8 name: where the fax client's files (pages, captures) meet the
// system (FileOpenWin32.cpp in the product, FileOpenPosix.cpp in the native build of the
// fuzz targets).
#pragma once
#include <cstdio>
#include <string>

namespace Fax {

// mode as for fopen ("rb", "wb"); null with the reason when the file does not open.
std::FILE* OpenFileByName(const std::string& path, const char* mode, std::string& reason);

}  // namespace Fax
