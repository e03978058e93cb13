#include "tools/faxbulk/OutputFiles.h"

#include <windows.h>

#include <cstdio>

#include "tools/common/SystemErrorText.h"
#include "tools/common/TextConversion.h"
#include "utils/Handles.h"

namespace FaxBulk {

namespace {

constexpr unsigned kNumberDigits = 3;  // the least digits of a call's number (rx.001.tif)
constexpr unsigned kHighestNumber = 999999999;

// The position of the extension's dot in the file name, or npos when the name has none.
size_t ExtensionDot(const std::string& path) {
    const size_t dot = path.find_last_of('.');
    const size_t slash = path.find_last_of("/\\");
    return dot != std::string::npos && (slash == std::string::npos || dot > slash) ? dot : std::string::npos;
}

// The folder part of path with its separator ("" for a bare name, "C:" for "C:rx.tif").
std::string FolderOf(const std::string& path) {
    const size_t end = path.find_last_of("/\\:");
    return end == std::string::npos ? std::string() : path.substr(0, end + 1);
}

std::string ShownFolder(const std::string& folder) { return folder.empty() ? std::string(".") : folder; }

DWORD Attributes(const std::string& path) { return GetFileAttributesW(Tools::Utf8ToWide(path).c_str()); }

// Whether a new file can be made in folder: one is created and deleted at once.
std::string FolderWriteProblem(const std::string& folder) {
    const DWORD attributes = Attributes(folder.empty() ? "." : folder);
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return "the folder " + ShownFolder(folder) + " does not exist (" + Tools::SystemErrorText(GetLastError()) + ")";
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) return ShownFolder(folder) + " is not a folder";
    const std::string probe = folder + "faxbulk-write-check-" + std::to_string(GetCurrentProcessId()) + ".tmp";
    OrvikUtils::UniqueFile file(CreateFileW(Tools::Utf8ToWide(probe).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                            FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr));
    if (!file)
        return "no file can be created in the folder " + ShownFolder(folder) + " (" +
               Tools::SystemErrorText(GetLastError()) + ")";
    return std::string();
}

// An existing file in the way: a folder never, a file only with overwrite and when writable.
std::string ExistingFileProblem(const std::string& path, bool overwrite) {
    const DWORD attributes = Attributes(path);
    if (attributes == INVALID_FILE_ATTRIBUTES) return std::string();
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) return path + " is a folder";
    if (!overwrite) return path + " exists (--overwrite replaces it)";
    if (attributes & FILE_ATTRIBUTE_READONLY) return path + " is read-only";
    return std::string();
}

// The number N of a name "<stem>.<digits><extension>", or 0 when name is not one.
unsigned NumberIn(const std::wstring& name, const std::wstring& stem, const std::wstring& extension) {
    if (name.size() <= stem.size() + 1 + extension.size()) return 0;
    if (_wcsnicmp(name.c_str(), stem.c_str(), stem.size()) != 0 || name[stem.size()] != L'.') return 0;
    if (_wcsicmp(name.c_str() + name.size() - extension.size(), extension.c_str()) != 0) return 0;
    const std::wstring digits = name.substr(stem.size() + 1, name.size() - stem.size() - 1 - extension.size());
    if (digits.size() < kNumberDigits || digits.size() > 9) return 0;
    unsigned number = 0;
    for (wchar_t c : digits) {
        if (c < L'0' || c > L'9') return 0;
        number = number * 10 + static_cast<unsigned>(c - L'0');
    }
    return number;
}

void CloseFind(HANDLE find) { FindClose(find); }
using UniqueFind = OrvikUtils::UniqueAny<HANDLE, CloseFind, OrvikUtils::detail::InvalidFileHandle>;

}  // namespace

std::string NumberedFile(const std::string& outfile, unsigned number) {
    char text[16];
    snprintf(text, sizeof text, ".%0*u", static_cast<int>(kNumberDigits), number);
    const size_t dot = ExtensionDot(outfile);
    return dot == std::string::npos ? outfile + text : outfile.substr(0, dot) + text + outfile.substr(dot);
}

unsigned HighestNumberInUse(const std::string& outfile) {
    const size_t dot = ExtensionDot(outfile);
    const std::string folder = FolderOf(outfile);
    const std::string name = outfile.substr(folder.size());
    const size_t nameDot = dot == std::string::npos ? std::string::npos : dot - folder.size();
    const std::wstring stem = Tools::Utf8ToWide(name.substr(0, nameDot));
    const std::wstring extension =
        nameDot == std::string::npos ? std::wstring() : Tools::Utf8ToWide(name.substr(nameDot));
    const std::wstring pattern = Tools::Utf8ToWide(folder) + stem + L".*" + extension;
    WIN32_FIND_DATAW found;
    UniqueFind find(FindFirstFileW(pattern.c_str(), &found));
    if (!find) return 0;
    unsigned highest = 0;
    do {
        const unsigned number = NumberIn(found.cFileName, stem, extension);
        if (number > highest && number <= kHighestNumber) highest = number;
    } while (FindNextFileW(find.get(), &found));
    return highest;
}

std::string OutputFileProblem(const std::string& path, bool overwrite, bool pbm) {
    if (path.empty()) return "the output file's name is empty";
    const char last = path.back();
    if (last == '/' || last == '\\' || last == ':') return path + " names a folder, not a file";
    std::string problem = ExistingFileProblem(path, overwrite);
    if (problem.empty() && pbm) problem = ExistingFileProblem(path + ".001.pbm", overwrite);
    if (problem.empty()) problem = FolderWriteProblem(FolderOf(path));
    return problem;
}

}  // namespace FaxBulk
