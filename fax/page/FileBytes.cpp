#include "fax/page/FileBytes.h"

#include <cstdio>

#include "fax/channel/FileOpen.h"

namespace Fax {
namespace {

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

bool GrowingFile::Create(const std::string& path, const std::vector<uint8_t>& bytes, std::string& error) {
    m_file.reset();
    const std::string part = path + ".part";
    UniqueCFile file;
    if (!Open(part, "wb", file, error)) return false;
    const bool written =
        std::fwrite(bytes.data(), 1, bytes.size(), file.get()) == bytes.size() && FlushFileToDisk(file.get());
    if (std::fclose(file.release()) != 0 || !written) {
        error = FileError(part, "write failed");
        return false;
    }
    std::string reason;
    if (!ReplaceFileByName(part, path, reason)) {
        error = FileError(path, "cannot put " + part + " in its place: " + reason);
        return false;
    }
    if (!Open(path, "r+b", m_file, error)) return false;
    m_path = path;
    m_size = bytes.size();
    return true;
}

bool GrowingFile::WriteAt(uint64_t offset, const std::vector<uint8_t>& bytes, std::string& error) {
    if (!m_file || !SeekFileTo(m_file.get(), offset) ||
        std::fwrite(bytes.data(), 1, bytes.size(), m_file.get()) != bytes.size() || !FlushFileToDisk(m_file.get())) {
        error = FileError(m_path, "write failed");
        return false;
    }
    return true;
}

bool GrowingFile::Append(const std::vector<uint8_t>& bytes, std::string& error) {
    if (!WriteAt(m_size, bytes, error)) return false;
    m_size += bytes.size();
    return true;
}

bool GrowingFile::Patch(size_t offset, const std::vector<uint8_t>& bytes, std::string& error) {
    if (offset + bytes.size() > m_size) {
        error = FileError(m_path, "a write past the end of what was written");
        return false;
    }
    return WriteAt(offset, bytes, error);
}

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
