// trelwinfax32.dll loaded for real (LoadLibrary), from the program's own folder or
// another, with its six exports (the members of Tools::BulkExports); FreeLibrary when
// the object goes. The copy in bin/reference has the reference device library beside
// it, so the "loop" device.
#pragma once
#include <windows.h>

#include <string>

#include "tests/support/ProgramFile.h"
#include "tools/common/BulkExports.h"
#include "utils/Handles.h"

namespace TrelwinTest {

// The reference folder, for programs in bin that want the loop device.
inline std::wstring ReferenceFolder() { return ProgramFolder() + L"\\reference"; }

class ProductDll : public Tools::BulkExports {
public:
    // The DLL's own folder is searched first for its imports (trelwin32.dll).
    explicit ProductDll(const std::wstring& folder = ProgramFolder())
        : m_module(::LoadLibraryExW((folder + L"\\trelwinfax32.dll").c_str(), nullptr,
                                    LOAD_WITH_ALTERED_SEARCH_PATH)) {
        std::string missing;
        if (m_module) Bind(m_module.get(), missing);
    }
    ProductDll(const ProductDll&) = delete;
    ProductDll& operator=(const ProductDll&) = delete;

    HMODULE Module() const { return m_module.get(); }
    bool Loaded() const {
        // cppcheck-suppress knownConditionTrueFalse ; cppcheck misses that Bind sets the exports by reference
        return m_module && OpenBulk && WriteBulk && BytesAvailable && ReadBulk && FlushBulk && CloseBulk;
    }

private:
    OrvikUtils::UniqueModule m_module;
};

}  // namespace TrelwinTest
