// trelwinfax32.dll loaded for real from a folder, with its six exports bound by name (the
// members of Fax::BulkExports); freed when the object goes. The DLL's own folder is searched
// first for its imports, so the device library beside it (trelwin32.dll) is the one that
// serves the channel. faxbulk, the benchmark and the test programs load it through this.
#pragma once
#include <windows.h>

#include <string>

#include "fax/channel/BulkExports.h"
#include "utils/Handles.h"

namespace Tools {

inline constexpr wchar_t kProductFileName[] = L"trelwinfax32.dll";

// The running program's folder, without a trailing backslash.
inline std::wstring ProgramFolder() {
    wchar_t path[MAX_PATH] = {};
    const DWORD length = ::GetModuleFileNameW(nullptr, path, MAX_PATH);
    const std::wstring program(path, length < MAX_PATH ? length : 0);
    const size_t slash = program.find_last_of(L"\\/");
    return slash == std::wstring::npos ? std::wstring() : program.substr(0, slash);
}

class ProductLibrary : public Fax::BulkExports {
public:
    ProductLibrary() = default;
    explicit ProductLibrary(const std::wstring& folder) { Load(folder); }
    ProductLibrary(const ProductLibrary&) = delete;
    ProductLibrary& operator=(const ProductLibrary&) = delete;

    // Loads <folder>\trelwinfax32.dll, giving up what was loaded before; true when the DLL
    // and all six functions are there. A failure leaves LoadError (the system's error of
    // a DLL that did not load) or MissingExport (the first function not found) set.
    bool Load(const std::wstring& folder) {
        Unload();
        m_path = folder + L"\\" + kProductFileName;
        m_module.reset(::LoadLibraryExW(m_path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH));
        if (!m_module) {
            m_loadError = ::GetLastError();
            return false;
        }
        return Bind(m_module.get(), m_missingExport);
    }

    void Unload() {
        static_cast<Fax::BulkExports&>(*this) = Fax::BulkExports();
        m_module.reset();
        m_loadError = 0;
        m_missingExport.clear();
    }

    bool Loaded() const { return m_module && m_missingExport.empty(); }
    HMODULE Module() const { return m_module.get(); }
    const std::wstring& Path() const { return m_path; }
    DWORD LoadError() const { return m_loadError; }
    const std::string& MissingExport() const { return m_missingExport; }

private:
    // Finds all six in module; false with the name of the first one missing in `missing`.
    bool Bind(HMODULE module, std::string& missing) {
        return Find(module, "OpenBulk", OpenBulk, missing) && Find(module, "WriteBulk", WriteBulk, missing) &&
               Find(module, "BytesAvailable", BytesAvailable, missing) && Find(module, "ReadBulk", ReadBulk, missing) &&
               Find(module, "FlushBulk", FlushBulk, missing) && Find(module, "CloseBulk", CloseBulk, missing);
    }

    template <typename Function>
    static bool Find(HMODULE module, const char* name, Function& function, std::string& missing) {
        function = reinterpret_cast<Function>(reinterpret_cast<void (*)()>(::GetProcAddress(module, name)));
        if (function == nullptr) missing = name;
        return function != nullptr;
    }

    OrvikUtils::UniqueModule m_module;
    std::wstring m_path;
    DWORD m_loadError = 0;
    std::string m_missingExport;
};

}  // namespace Tools
