#include "tools/common/DiskFile.h"

#include <windows.h>

#include <cwctype>

#include "tools/common/SystemErrorText.h"
#include "tools/common/TextConversion.h"

namespace Tools {

namespace {

const wchar_t kDevicePrefix[] = L"\\\\.\\";
const wchar_t kLiteralPrefix[] = L"\\\\?\\";
const size_t kPrefixLength = 4;

bool StartsWith(const std::wstring& text, const wchar_t* prefix, size_t length) {
    return text.compare(0, length, prefix) == 0;
}

// "C:\..." after a \\?\ or \\.\ prefix: a drive path, not a device.
bool IsDrivePathAt(const std::wstring& text, size_t at) {
    return text.size() >= at + 3 && std::iswalpha(text[at]) && text[at + 1] == L':' && text[at + 2] == L'\\';
}

// The system resolves a reserved device name in any folder (COM7.log, C:\x\nul.txt) to
// \\.\NAME; a path given as \\.\ or \\?\ that is no drive path names a device too.
bool NamesDevice(const std::wstring& path) {
    DWORD needed = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
    if (needed == 0) return false;  // the open itself reports what is wrong
    std::wstring full(needed, L'\0');
    DWORD got = GetFullPathNameW(path.c_str(), needed, &full[0], nullptr);
    full.resize(got < needed ? got : 0);
    for (const std::wstring* name : {&path, static_cast<const std::wstring*>(&full)}) {
        bool prefixed = StartsWith(*name, kDevicePrefix, kPrefixLength) || StartsWith(*name, kLiteralPrefix, kPrefixLength);
        if (prefixed && !IsDrivePathAt(*name, kPrefixLength)) return true;
    }
    return false;
}

}  // namespace

DiskFileOpen OpenDiskFileForReading(const std::wstring& path) {
    DiskFileOpen result;
    const std::string shown = WideToUtf8(path);
    if (NamesDevice(path)) {
        result.failure = shown + " names a device, not a disk file";
        return result;
    }
    result.file.reset(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!result.file) {
        result.failure = "cannot open " + shown + ": " + SystemErrorText(GetLastError());
        return result;
    }
    if (GetFileType(result.file.get()) != FILE_TYPE_DISK) {
        result.file.reset();
        result.failure = shown + " is not a disk file";
    }
    return result;
}

}  // namespace Tools
