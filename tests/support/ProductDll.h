// trelwinfax32.dll loaded for real from the program's own folder (LoadLibrary), with its
// six exports; FreeLibrary when the object goes. Programs in bin/reference get the
// reference device library beside it, so the "loop" device is there.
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

class ProductDll {
public:
    ProductDll() : m_module(::LoadLibraryW((ProgramFolder() + L"\\trelwinfax32.dll").c_str())) {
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
