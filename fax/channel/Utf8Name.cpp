#include "fax/channel/Utf8Name.h"

#include <windows.h>

namespace Fax {

bool Utf8NameToWide(const std::string& name, std::wstring& wide) {
    if (name.empty()) return false;
    const int size = static_cast<int>(name.size());
    const int length = ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, name.data(), size, nullptr, 0);
    if (length <= 0) return false;
    wide.assign(static_cast<size_t>(length), L'\0');
    return ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, name.data(), size, &wide[0], length) == length;
}

}  // namespace Fax
