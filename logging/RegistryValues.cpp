#include "logging/RegistryValues.h"

#include <cwchar>
#include <vector>

namespace OrvikLogging {

bool ReadRegDword(HKEY key, const wchar_t* valueName, uint32_t& number) {
    DWORD type = 0;
    DWORD data = 0;
    DWORD size = sizeof(data);
    LONG result = ::RegQueryValueExW(key, valueName, nullptr, &type, reinterpret_cast<BYTE*>(&data), &size);
    if (result != ERROR_SUCCESS || type != REG_DWORD || size != sizeof(data)) return false;
    number = data;
    return true;
}

LONG ReadRegString(HKEY key, const wchar_t* valueName, std::wstring& text) {
    DWORD type = 0;
    DWORD size = 0;
    LONG result = ::RegQueryValueExW(key, valueName, nullptr, &type, nullptr, &size);
    if (result != ERROR_SUCCESS) return result;
    if (type != REG_SZ) return ERROR_UNSUPPORTED_TYPE;
    // One character more than the data hold, so a text stored without its zero still ends.
    std::vector<wchar_t> buffer(size / sizeof(wchar_t) + 1, L'\0');
    DWORD bufferSize = size;
    result = ::RegQueryValueExW(key, valueName, nullptr, &type, reinterpret_cast<BYTE*>(buffer.data()), &bufferSize);
    if (result != ERROR_SUCCESS) return result;
    if (type != REG_SZ) return ERROR_UNSUPPORTED_TYPE;
    size_t stored = bufferSize / sizeof(wchar_t);
    const wchar_t* zero = std::wmemchr(buffer.data(), L'\0', stored);
    text.assign(buffer.data(), zero ? static_cast<size_t>(zero - buffer.data()) : stored);
    return ERROR_SUCCESS;
}

}  // namespace OrvikLogging
