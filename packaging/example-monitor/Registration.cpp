// Self-registration of the example monitor:
//   regsvr32 example_monitor.dll              DllRegisterServer: for the current user
//                                             (HKCU\Software\Classes\CLSID\{...})
//   regsvr32 /i:machine example_monitor.dll   also DllInstall(TRUE, "machine"): for every user
//                                             (HKLM\Software\Classes\CLSID\{...}); needs rights
//                                             to write there, and is what Wine's COM runtime reads
//   regsvr32 /u [/i:machine] example_monitor.dll   removes what the same command wrote
#include "Win32Api.h"  // with the Windows SDK: <windows.h> and <olectl.h>
#include "ExampleMonitorClass.h"

namespace {

#define EXAMPLE_MONITOR_CLASS_KEY L"Software\\Classes\\CLSID\\" EXAMPLE_MONITOR_CLSID_TEXT
constexpr wchar_t kClassKey[] = EXAMPLE_MONITOR_CLASS_KEY;
constexpr wchar_t kServerKey[] = EXAMPLE_MONITOR_CLASS_KEY L"\\InprocServer32";
constexpr wchar_t kDescription[] = L"trelwinfax32 example monitor";
// Called from every logging thread: the objects keep no state that needs an apartment.
constexpr wchar_t kThreadingModel[] = L"Both";
constexpr DWORD kPathCapacity = 32768;

class Key {
public:
    Key(HKEY root, LPCWSTR path) {
        if (RegCreateKeyExW(root, path, 0, nullptr, 0, KEY_WRITE, nullptr, &m_key, nullptr) != ERROR_SUCCESS)
            m_key = nullptr;
    }
    ~Key() {
        if (m_key) RegCloseKey(m_key);
    }
    Key(const Key&) = delete;
    Key& operator=(const Key&) = delete;

    bool SetText(LPCWSTR name, LPCWSTR text) {
        DWORD length = 0;
        while (text[length]) ++length;
        return m_key && RegSetValueExW(m_key, name, 0, REG_SZ, text, (length + 1) * sizeof(wchar_t)) == ERROR_SUCCESS;
    }

private:
    HKEY m_key = nullptr;
};

wchar_t g_modulePath[kPathCapacity];

HRESULT Register(HKEY root) {
    DWORD length = GetModuleFileNameW(&__ImageBase, g_modulePath, kPathCapacity);
    if (length == 0 || length >= kPathCapacity) return SELFREG_E_CLASS;
    Key classKey(root, kClassKey);
    Key serverKey(root, kServerKey);
    bool written = classKey.SetText(nullptr, kDescription) && serverKey.SetText(nullptr, g_modulePath) &&
                   serverKey.SetText(L"ThreadingModel", kThreadingModel);
    return written ? S_OK : SELFREG_E_CLASS;
}

HRESULT Unregister(HKEY root) {
    LSTATUS status = RegDeleteTreeW(root, kClassKey);
    return status == ERROR_SUCCESS || status == ERROR_FILE_NOT_FOUND ? S_OK : SELFREG_E_CLASS;
}

wchar_t Lower(wchar_t c) { return c >= L'A' && c <= L'Z' ? static_cast<wchar_t>(c - L'A' + L'a') : c; }

bool SameWordIgnoringCase(LPCWSTR text, LPCWSTR word) {
    while (*text && Lower(*text) == *word) ++text, ++word;
    return *text == 0 && *word == 0;
}

// DllInstall's command line (regsvr32 /i:TEXT): "machine", or "user" / nothing.
bool RootFromCommandLine(LPCWSTR commandLine, HKEY& root) {
    if (commandLine == nullptr || *commandLine == 0 || SameWordIgnoringCase(commandLine, L"user")) {
        root = HKEY_CURRENT_USER;
        return true;
    }
    if (SameWordIgnoringCase(commandLine, L"machine")) {
        root = HKEY_LOCAL_MACHINE;
        return true;
    }
    return false;
}

}  // namespace

extern "C" HRESULT __stdcall DllRegisterServer() { return Register(HKEY_CURRENT_USER); }

extern "C" HRESULT __stdcall DllUnregisterServer() { return Unregister(HKEY_CURRENT_USER); }

extern "C" HRESULT __stdcall DllInstall(BOOL install, LPCWSTR commandLine) {
    HKEY root = nullptr;
    if (!RootFromCommandLine(commandLine, root)) return E_INVALIDARG;
    return install ? Register(root) : Unregister(root);
}
