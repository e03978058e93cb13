// Whole files in and out by UTF-8 names, opened with the wide CRT functions so that any
// character of a Windows file name works.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace Fax {

// Page files larger than this are refused unread.
constexpr size_t kMaxPageFileBytes = 64u << 20;

// On failure error is "<path>: <reason>".
bool ReadFileBytes(const std::string& path, std::vector<uint8_t>& bytes, std::string& error);
bool WriteFileBytes(const std::string& path, const std::vector<uint8_t>& bytes, std::string& error);

// "<path>: <reason>", the form of every page-file message.
std::string FileError(const std::string& path, const std::string& reason);

}  // namespace Fax
