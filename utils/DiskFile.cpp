#include "utils/DiskFile.h"

#include <cwchar>

namespace OrvikUtils {

namespace {

// Names the system keeps for devices in every folder. The superscript digits count
// as digits there too.
constexpr const wchar_t* kPlainDeviceNames[] = {L"CON", L"PRN", L"AUX", L"NUL"};
constexpr const wchar_t* kNumberedDevicePrefixes[] = {L"COM", L"LPT"};
constexpr wchar_t kDeviceDigits[] = L"123456789\u00B9\u00B2\u00B3";
constexpr size_t kDevicePrefixChars = 3;

// The leads of the device namespaces: "\\.\", "\\?\" (either slash) and "\??\".
constexpr size_t kNamespaceLeadChars = 4;

bool IsSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }

bool IsDriveLetter(wchar_t c) { return (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z'); }

// "X:\" or "X:/".
bool IsDriveRoot(const wchar_t* text) { return IsDriveLetter(text[0]) && text[1] == L':' && IsSeparator(text[2]); }

bool HasNamespaceLead(const wchar_t* path) {
    if (IsSeparator(path[0]) && IsSeparator(path[1]) && (path[2] == L'.' || path[2] == L'?') && IsSeparator(path[3])) {
        return true;
    }
    return path[0] == L'\\' && path[1] == L'?' && path[2] == L'?' && path[3] == L'\\';
}

bool EqualsIgnoringCase(const wchar_t* text, size_t chars, const wchar_t* name) {
    return wcslen(name) == chars && _wcsnicmp(text, name, chars) == 0;
}

// The device a component's base name would reach: the name up to its first dot or
// colon, trailing blanks dropped, as the system reads it.
bool IsReservedBaseName(const wchar_t* name, size_t chars) {
    while (chars > 0 && name[chars - 1] == L' ') --chars;
    for (const wchar_t* device : kPlainDeviceNames) {
        if (EqualsIgnoringCase(name, chars, device)) return true;
    }
    if (chars != kDevicePrefixChars + 1 || !wcschr(kDeviceDigits, name[kDevicePrefixChars])) return false;
    for (const wchar_t* prefix : kNumberedDevicePrefixes) {
        if (_wcsnicmp(name, prefix, kDevicePrefixChars) == 0) return true;
    }
    return false;
}

const wchar_t* LastComponent(const wchar_t* path) {
    const wchar_t* last = path;
    for (const wchar_t* p = path; *p; ++p) {
        if (IsSeparator(*p)) last = p + 1;
    }
    // "C:com7.log" names com7.log in the drive's current folder.
    if (last == path && IsDriveLetter(path[0]) && path[1] == L':') last += 2;
    return last;
}

bool HasReservedLastComponent(const wchar_t* path) {
    const wchar_t* name = LastComponent(path);
    return IsReservedBaseName(name, wcscspn(name, L".:"));
}

}  // namespace

bool IsInDeviceNamespace(const wchar_t* path) {
    return path && HasNamespaceLead(path) && !IsDriveRoot(path + kNamespaceLeadChars);
}

bool NamesADevice(const wchar_t* path) { return path && (IsInDeviceNamespace(path) || HasReservedLastComponent(path)); }

UniqueFile CreateDiskFile(const wchar_t* path, DWORD access, DWORD share, DWORD disposition) {
    if (NamesADevice(path)) {
        ::SetLastError(kErrorNotADiskFile);
        return UniqueFile();
    }
    UniqueFile file(::CreateFileW(path, access, share, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (file && ::GetFileType(file.get()) != FILE_TYPE_DISK) {
        file.reset();
        ::SetLastError(kErrorNotADiskFile);
    }
    return file;
}

}  // namespace OrvikUtils
