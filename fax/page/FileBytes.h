// Whole files in and out by UTF-8 names (opened through fax/channel/FileOpen.h).
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "fax/page/PageLimits.h"

namespace Fax {

// On failure error is "<path>: <reason>".
bool ReadFileBytes(const std::string& path, std::vector<uint8_t>& bytes, std::string& error);
bool WriteFileBytes(const std::string& path, const std::vector<uint8_t>& bytes, std::string& error);

struct FileCloser {
    void operator()(FILE* file) const { std::fclose(file); }
};
using UniqueCFile = std::unique_ptr<FILE, FileCloser>;

// A file that grows piece by piece while readers may open it: it appears whole (written beside
// itself as "<path>.part", on disk, then renamed over path), and every later write is on disk
// before the call returns, so a writer of links can order its writes for the reader.
class GrowingFile {
public:
    bool Create(const std::string& path, const std::vector<uint8_t>& bytes, std::string& error);
    bool Append(const std::vector<uint8_t>& bytes, std::string& error);
    bool Patch(size_t offset, const std::vector<uint8_t>& bytes, std::string& error);
    bool IsOpen() const { return m_file != nullptr; }
    size_t Size() const { return m_size; }

private:
    bool WriteAt(uint64_t offset, const std::vector<uint8_t>& bytes, std::string& error);

    std::string m_path;
    UniqueCFile m_file;
    size_t m_size = 0;
};

// "<path>: <reason>", the form of every page-file message.
std::string FileError(const std::string& path, const std::string& reason);

}  // namespace Fax
