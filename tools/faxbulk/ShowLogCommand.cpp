#include "tools/faxbulk/ShowLogCommand.h"

#include <windows.h>

#include <cstdio>
#include <vector>

#include "tools/common/TextConversion.h"
#include "tools/faxbulk/ExitCodes.h"
#include "utils/Handles.h"

namespace FaxBulk {

namespace {

const DWORD kChunkBytes = 64 * 1024;
const wchar_t kByteOrderMark = 0xFEFF;

bool IsHighSurrogate(wchar_t c) {
    return c >= 0xD800 && c <= 0xDBFF;
}

}  // namespace

// Read in pieces; a surrogate pair or a byte pair split by a piece boundary waits for the next.
int RunShowLog(const std::wstring& path) {
    OrvikUtils::UniqueFile file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                            nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) {
        fprintf(stderr, "faxbulk show-log: cannot open %s (error %lu)\n", Tools::WideToUtf8(path).c_str(),
                GetLastError());
        return kExitFile;
    }
    std::vector<char> bytes;
    bool first = true;
    for (;;) {
        size_t kept = bytes.size();
        bytes.resize(kept + kChunkBytes);
        DWORD got = 0;
        if (!ReadFile(file.get(), bytes.data() + kept, kChunkBytes, &got, nullptr)) {
            fprintf(stderr, "faxbulk show-log: read error %lu\n", GetLastError());
            return kExitFile;
        }
        bytes.resize(kept + got);
        bool atEnd = got == 0;
        size_t units = bytes.size() / 2;
        std::wstring text(units, L'\0');
        for (size_t i = 0; i < units; ++i) {
            text[i] = static_cast<wchar_t>(static_cast<unsigned char>(bytes[2 * i]) |
                                           (static_cast<unsigned char>(bytes[2 * i + 1]) << 8));
        }
        if (!atEnd && !text.empty() && IsHighSurrogate(text.back())) text.pop_back();
        size_t usedBytes = text.size() * 2;
        if (first && !text.empty() && text[0] == kByteOrderMark) text.erase(0, 1);
        first = false;
        std::string utf8 = Tools::WideToUtf8(text);
        fwrite(utf8.data(), 1, utf8.size(), stdout);
        bytes.erase(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(usedBytes));
        if (atEnd) break;
    }
    fflush(stdout);
    if (!bytes.empty()) {
        fprintf(stderr, "faxbulk show-log: the file ends in half a character (an odd byte count)\n");
    }
    return kExitOk;
}

}  // namespace FaxBulk
