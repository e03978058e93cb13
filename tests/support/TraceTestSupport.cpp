#include "tests/support/TraceTestSupport.h"

#include "tests/support/LogFileReader.h"
#include "tests/support/LoggingKeys.h"
#include "tests/support/ProgramFile.h"
#include "tests/support/TempFolder.h"
#include "utils/Handles.h"

namespace TraceTests {

namespace {

std::wstring WithSubkey(const std::wstring& path, const std::wstring& subkey) {
    return subkey.empty() ? path : path + L"\\" + subkey;
}

}  // namespace

CModuleSettingsKey::CModuleSettingsKey(const std::wstring& moduleName, const std::wstring& executableName)
    : m_executablePath(executableName.empty() ? TrelwinTest::ProgramFileName() : executableName),
      m_modulePath(m_executablePath + L"\\" + moduleName),
      m_madeExecutableKey(!TrelwinTest::KeyExists(m_executablePath)) {
    TrelwinTest::DeleteTree(m_modulePath);
    OrvikUtils::UniqueKey made;
    TrelwinTest::CreateLoggingKey(m_modulePath, made);
}

CModuleSettingsKey::~CModuleSettingsKey() {
    TrelwinTest::DeleteTree(m_modulePath);
    for (const std::wstring& name : m_executableValues) TrelwinTest::DeleteValue(m_executablePath, name.c_str());
    if (m_madeExecutableKey) TrelwinTest::DeleteKeyIfEmpty(m_executablePath);
}

void CModuleSettingsKey::SetDword(const wchar_t* name, uint32_t value, const std::wstring& subkey) {
    TrelwinTest::WriteDword(WithSubkey(m_modulePath, subkey), name, value);
}

void CModuleSettingsKey::SetString(const wchar_t* name, const std::wstring& value, const std::wstring& subkey) {
    TrelwinTest::WriteText(WithSubkey(m_modulePath, subkey), name, value);
}

void CModuleSettingsKey::SetExecutableDword(const wchar_t* name, uint32_t value) {
    m_executableValues.push_back(name);
    TrelwinTest::WriteDword(m_executablePath, name, value);
}

void CModuleSettingsKey::SetExecutableString(const wchar_t* name, const std::wstring& value) {
    m_executableValues.push_back(name);
    TrelwinTest::WriteText(m_executablePath, name, value);
}

CTempLogFile::CTempLogFile(const std::wstring& stem)
    : m_path(TrelwinTest::TempFolder() + stem + L"-" + std::to_wstring(::GetCurrentProcessId()) + L".log") {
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
