// A file opened by its UTF-8 name: where the fax client's files (pages, captures) meet the
// system (FileOpenWin32.cpp in the product, FileOpenPosix.cpp in the native build of the
// fuzz targets).
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>

namespace Fax {

// mode as for fopen ("rb", "wb"); null with the reason when the file does not open.
std::FILE* OpenFileByName(const std::string& path, const char* mode, std::string& reason);

// What was written to file, through the CRT's and the system's buffers onto the disk.
bool FlushFileToDisk(std::FILE* file);
// To a 64-bit offset from the start.
bool SeekFileTo(std::FILE* file, uint64_t offset);
// Puts from in place of to in one step, replacing it: a reader finds the old file or the new.
bool ReplaceFileByName(const std::string& from, const std::string& to, std::string& reason);

}  // namespace Fax
