#include "logging/ModuleBaseName.h"

#include <windows.h>
#include <shlwapi.h>

#include "utils/Handles.h"

namespace OrvikLogging {

namespace {

constexpr DWORD kFromAddressUnchangedRefcount =
    GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT;
using GetModuleHandleExWFunction = BOOL(WINAPI*)(DWORD, LPCWSTR, HMODULE*);

// The module that holds this code; null (the executable) when the lookup fails.
HMODULE FindOwnModule() {
    HMODULE own = nullptr;
    OrvikUtils::UniqueModule kernel(::LoadLibraryW(L"Kernel32.dll"));
    if (!kernel) return nullptr;
    FARPROC found = ::GetProcAddress(kernel.get(), "GetModuleHandleExW");
    if (!found) return nullptr;
    auto getModuleHandleEx = reinterpret_cast<GetModuleHandleExWFunction>(reinterpret_cast<void (*)()>(found));
    getModuleHandleEx(kFromAddressUnchangedRefcount,
                      reinterpret_cast<LPCWSTR>(reinterpret_cast<void*>(&GetOwnModuleBaseName)), &own);
    return own;
}

}  // namespace

void GetOwnModuleBaseName(std::wstring& name) {
    wchar_t path[MAX_PATH] = {};
    DWORD length = ::GetModuleFileNameW(FindOwnModule(), path, MAX_PATH);
    if (length >= MAX_PATH) path[MAX_PATH - 1] = L'\0';
    *::PathFindExtensionW(path) = L'\0';
    name = ::PathFindFileNameW(path);
}

}  // namespace OrvikLogging
