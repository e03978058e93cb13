#include "tools/faxbulk/StationIdSetting.h"

#include <windows.h>

#include "fax/t30/StationId.h"
#include "tools/common/TextConversion.h"

namespace FaxBulk {

namespace {

// The string value, however long; false when there is none (or it is no string).
bool ReadString(const wchar_t* key, const wchar_t* name, std::wstring& text) {
    DWORD size = 0;
    if (::RegGetValueW(HKEY_CURRENT_USER, key, name, RRF_RT_REG_SZ, nullptr, nullptr, &size) != ERROR_SUCCESS)
        return false;
    text.assign(size / sizeof(wchar_t) + 1, L'\0');
    size = static_cast<DWORD>(text.size() * sizeof(wchar_t));
    if (::RegGetValueW(HKEY_CURRENT_USER, key, name, RRF_RT_REG_SZ, nullptr, &text[0], &size) != ERROR_SUCCESS)
        return false;
    text.resize(wcsnlen(text.c_str(), text.size()));
    return true;
}

}  // namespace

StationIdSetting ReadStationIdSetting() {
    StationIdSetting setting;
    std::wstring text;
    if (!ReadString(kSettingsKey, kStationIdValue, text)) return setting;
    setting.value = Tools::WideToUtf8(text);
    std::string reason;
    if (!Fax::T30::IsValidStationId(setting.value, reason)) setting.refused = reason;
    return setting;
}

}  // namespace FaxBulk
