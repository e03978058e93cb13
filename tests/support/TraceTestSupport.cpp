#include "tests/support/TraceTestSupport.h"

#include "tests/support/LogFileReader.h"
#include "tests/support/ProgramFile.h"
#include "utils/Handles.h"

namespace TraceTests {

namespace {

constexpr wchar_t kRoot[] = L"Software\\Daxtel\\Orvik\\Logging\\";

OrvikUtils::UniqueKey CreateKey(const std::wstring& path) {
    OrvikUtils::UniqueKey key;
    ::RegCreateKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, key.put(), nullptr);
    return key;
}

void SetValue(const std::wstring& path, const wchar_t* name, DWORD type, const void* data, DWORD size) {
    OrvikUtils::UniqueKey key = CreateKey(path);
    ::RegSetValueExW(key.get(), name, 0, type, static_cast<const BYTE*>(data), size);
}

std::wstring WithSubkey(const std::wstring& path, const std::wstring& subkey) {
    return subkey.empty() ? path : path + L"\\" + subkey;
}

}  // namespace

CModuleSettingsKey::CModuleSettingsKey(const std::wstring& moduleName, const std::wstring& executableName)
    : m_executablePath(kRoot + (executableName.empty() ? TrelwinTest::ProgramFileName() : executableName)), m_modulePath(m_executablePath + L"\\" + moduleName) {
    ::RegDeleteTreeW(HKEY_CURRENT_USER, m_modulePath.c_str());
    CreateKey(m_modulePath);
}

CModuleSettingsKey::~CModuleSettingsKey() {
    ::RegDeleteTreeW(HKEY_CURRENT_USER, m_modulePath.c_str());
    for (const std::wstring& name : m_executableValues)
        ::RegDeleteKeyValueW(HKEY_CURRENT_USER, m_executablePath.c_str(), name.c_str());
}

void CModuleSettingsKey::SetDword(const wchar_t* name, uint32_t value, const std::wstring& subkey) {
    DWORD data = value;
    SetValue(WithSubkey(m_modulePath, subkey), name, REG_DWORD, &data, sizeof(data));
}

void CModuleSettingsKey::SetString(const wchar_t* name, const std::wstring& value, const std::wstring& subkey) {
    SetValue(WithSubkey(m_modulePath, subkey), name, REG_SZ, value.c_str(),
             static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
}

void CModuleSettingsKey::SetExecutableDword(const wchar_t* name, uint32_t value) {
    DWORD data = value;
    m_executableValues.push_back(name);
    SetValue(m_executablePath, name, REG_DWORD, &data, sizeof(data));
}

void CModuleSettingsKey::SetExecutableString(const wchar_t* name, const std::wstring& value) {
    m_executableValues.push_back(name);
    SetValue(m_executablePath, name, REG_SZ, value.c_str(), static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
}

CTempLogFile::CTempLogFile(const std::wstring& stem) {
    wchar_t folder[MAX_PATH] = {};
    ::GetTempPathW(MAX_PATH, folder);
    m_path = std::wstring(folder) + stem + L"-" + std::to_wstring(::GetCurrentProcessId()) + L".log";
    ::DeleteFileW(m_path.c_str());
}

CTempLogFile::~CTempLogFile() { ::DeleteFileW(m_path.c_str()); }

std::vector<std::wstring> CTempLogFile::Lines() const {
    return TrelwinTest::SplitLines(TrelwinTest::ReadLogText(m_path));
}

bool Contains(const std::wstring& text, const std::wstring& part) { return text.find(part) != std::wstring::npos; }

size_t CountLinesWith(const std::vector<std::wstring>& lines, const std::wstring& part) {
    size_t count = 0;
    for (const std::wstring& line : lines) count += Contains(line, part) ? 1 : 0;
    return count;
}

}  // namespace TraceTests
