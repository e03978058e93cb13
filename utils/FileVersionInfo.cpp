#include "utils/FileVersionInfo.h"

#include <windows.h>

#include <new>

#include "utils/StringUtils.h"

namespace OrvikUtils {

namespace {
constexpr wchar_t kTranslationQuery[] = L"\\VarFileInfo\\Translation";
constexpr wchar_t kStringQueryFormat[] = L"\\StringFileInfo\\%04x%04x\\%s";
}  // namespace

CFileVersionInfo::CFileVersionInfo(const wchar_t* path) {
    if (!path) return;
    DWORD handle = 0;
    DWORD size = ::GetFileVersionInfoSizeW(path, &handle);
    if (size == 0) return;
    m_versionData.reset(new (std::nothrow) uint8_t[size]);
    if (!m_versionData) return;
    if (!::GetFileVersionInfoW(path, handle, size, m_versionData.get())) return;

    void* table = nullptr;
    UINT tableBytes = 0;
    if (::VerQueryValueW(m_versionData.get(), kTranslationQuery, &table, &tableBytes) && table) {
        m_translations = static_cast<const Translation*>(table);
        // A partial last entry is not an entry.
        m_translationCount = tableBytes / sizeof(Translation);
    }
}

CFileVersionInfo::~CFileVersionInfo() = default;

const wchar_t* CFileVersionInfo::GetString(const wchar_t* name) {
    if (!name || !m_versionData || !m_translations) return nullptr;
    const wchar_t* result = nullptr;
    for (uint32_t i = 0; i < m_translationCount; ++i) {
        wchar_t query[kQueryPathChars] = {};
        // A path that does not fit is a failed query: it must not be cut into
        // the name of another string.
        if (FormatWide(query, kQueryPathChars, kStringQueryFormat, m_translations[i].language,
                       m_translations[i].codePage, name) < 0) {
            continue;
        }
        void* value = nullptr;
        UINT valueChars = 0;
        if (::VerQueryValueW(m_versionData.get(), query, &value, &valueChars) && value) {
            result = static_cast<const wchar_t*>(value);
        }
    }
    return result;
}

const wchar_t* CFileVersionInfo::GetCompanyName() { return GetString(L"CompanyName"); }
const wchar_t* CFileVersionInfo::GetFileDescription() { return GetString(L"FileDescription"); }
const wchar_t* CFileVersionInfo::GetFileVersion() { return GetString(L"FileVersion"); }
const wchar_t* CFileVersionInfo::GetProductName() { return GetString(L"ProductName"); }
const wchar_t* CFileVersionInfo::GetProductVersion() { return GetString(L"ProductVersion"); }

}  // namespace OrvikUtils
