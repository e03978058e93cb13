// Settings for the trace tests: per-test registry keys under the test program's own
// executable key, and temporary log files read back as lines.
#pragma once
#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

namespace TraceTests {

// Software\Daxtel\Orvik\Logging\<this exe>\<module>, deleted again with the object,
// together with the values it set on the executable key, and that key if it made it.
class CModuleSettingsKey {
public:
    // The executable key is this program's own unless another file name is given.
    explicit CModuleSettingsKey(const std::wstring& moduleName, const std::wstring& executableName = L"");
    ~CModuleSettingsKey();
    CModuleSettingsKey(const CModuleSettingsKey&) = delete;
    CModuleSettingsKey& operator=(const CModuleSettingsKey&) = delete;

    void SetDword(const wchar_t* name, uint32_t value, const std::wstring& subkey = L"");
    void SetString(const wchar_t* name, const std::wstring& value, const std::wstring& subkey = L"");
    // A value of the executable key (the monitor's values live there).
    void SetExecutableDword(const wchar_t* name, uint32_t value);
    void SetExecutableString(const wchar_t* name, const std::wstring& value);

private:
    std::wstring m_executablePath;  // relative to the logging root
    std::wstring m_modulePath;
    std::vector<std::wstring> m_executableValues;
    bool m_madeExecutableKey;  // removed again when it is left empty
};

// A fresh log file path under the temporary folder, removed with the object.
class CTempLogFile {
public:
    explicit CTempLogFile(const std::wstring& stem);
    ~CTempLogFile();
    const std::wstring& Path() const { return m_path; }
    std::vector<std::wstring> Lines() const;

private:
    std::wstring m_path;
};

bool Contains(const std::wstring& text, const std::wstring& part);
size_t CountLinesWith(const std::vector<std::wstring>& lines, const std::wstring& part);

}  // namespace TraceTests
