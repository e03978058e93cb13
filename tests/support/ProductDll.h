// trelwinfax32.dll loaded for real (LoadLibrary), from the program's own folder or
// another, with its six exports; FreeLibrary when the object goes. The copy in
// bin/reference has the reference device library beside it, so the "loop" device.
#pragma once
#include <windows.h>

#include <string>

#include "trelwinfax32.h"
#include "utils/Handles.h"

namespace TrelwinTest {

inline std::wstring ProgramFolder() {
    wchar_t path[MAX_PATH] = {};
    DWORD length = ::GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring folder(path, length < MAX_PATH ? length : 0);
    return folder.substr(0, folder.find_last_of(L'\\'));
}

// The reference folder, for programs in bin that want the loop device.
inline std::wstring ReferenceFolder() { return ProgramFolder() + L"\\reference"; }

class ProductDll {
public:
    // The DLL's own folder is searched first for its imports (trelwin32.dll).
    explicit ProductDll(const std::wstring& folder = ProgramFolder())
        : m_module(::LoadLibraryExW((folder + L"\\trelwinfax32.dll").c_str(), nullptr,
                                    LOAD_WITH_ALTERED_SEARCH_PATH)) {
        if (!m_module) return;
        OpenBulk = Find<decltype(OpenBulk)>("OpenBulk");
        WriteBulk = Find<decltype(WriteBulk)>("WriteBulk");
        BytesAvailable = Find<decltype(BytesAvailable)>("BytesAvailable");
        ReadBulk = Find<decltype(ReadBulk)>("ReadBulk");
        FlushBulk = Find<decltype(FlushBulk)>("FlushBulk");
        CloseBulk = Find<decltype(CloseBulk)>("CloseBulk");
    }
    ProductDll(const ProductDll&) = delete;
    ProductDll& operator=(const ProductDll&) = delete;

    HMODULE Module() const { return m_module.get(); }
    bool Loaded() const {
        return m_module && OpenBulk && WriteBulk && BytesAvailable && ReadBulk && FlushBulk && CloseBulk;
    }

    decltype(&::OpenBulk) OpenBulk = nullptr;
    decltype(&::WriteBulk) WriteBulk = nullptr;
    decltype(&::BytesAvailable) BytesAvailable = nullptr;
    decltype(&::ReadBulk) ReadBulk = nullptr;
    decltype(&::FlushBulk) FlushBulk = nullptr;
    decltype(&::CloseBulk) CloseBulk = nullptr;

private:
    template <typename Function>
    Function Find(const char* name) const {
        return reinterpret_cast<Function>(reinterpret_cast<void (*)()>(::GetProcAddress(m_module.get(), name)));
    }

    OrvikUtils::UniqueModule m_module;
};

}  // namespace TrelwinTest
