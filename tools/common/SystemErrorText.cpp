#include "tools/common/SystemErrorText.h"

#include "tools/common/TextConversion.h"

namespace Tools {

namespace {
const DWORD kMaxMessage = 512;
}

std::string SystemErrorText(DWORD code) {
    wchar_t buffer[kMaxMessage] = {};
    DWORD length = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0, buffer,
                                  kMaxMessage, nullptr);
    while (length > 0 && (buffer[length - 1] == L'\r' || buffer[length - 1] == L'\n' || buffer[length - 1] == L' ' ||
                          buffer[length - 1] == L'.')) {
        --length;
    }
    std::string number = "error " + std::to_string(code);
    return length == 0 ? number : WideToUtf8(buffer, length) + " (" + number + ")";
}

}  // namespace Tools
