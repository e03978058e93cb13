#include "tools/faxbulk/BulkLibrary.h"

#include "tools/common/SystemErrorText.h"
#include "tools/common/TextConversion.h"

namespace FaxBulk {

namespace {

const wchar_t kProductDll[] = L"trelwinfax32.dll";

std::wstring ProductPathBesideProgram() {
    wchar_t path[MAX_PATH];
    DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring folder(path, n < MAX_PATH ? n : 0);
    size_t slash = folder.find_last_of(L"\\/");
    folder = slash == std::wstring::npos ? std::wstring() : folder.substr(0, slash + 1);
    return folder + kProductDll;
}

}  // namespace

bool BulkLibrary::Load(std::string& error) {
    std::wstring path = ProductPathBesideProgram();
    m_module.reset(LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH));
    if (!m_module) {
        error = "cannot load " + Tools::WideToUtf8(path) + ": " + Tools::SystemErrorText(GetLastError()) +
                "; it and trelwin32.dll must lie beside faxbulk.exe";
        return false;
    }
    std::string missing;
    if (m_functions.Bind(m_module.get(), missing)) return true;
    error = "trelwinfax32.dll has no function " + missing;
    return false;
}

}  // namespace FaxBulk
