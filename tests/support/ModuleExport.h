// A function a loaded DLL exports by name, as the type the caller declares for it.
#pragma once
#include <windows.h>

#include <stdexcept>
#include <string>

namespace TrelwinTest {

// Null when the module lacks the export.
template <typename Function>
Function ExportOf(HMODULE module, const char* name) {
    return reinterpret_cast<Function>(reinterpret_cast<void (*)()>(::GetProcAddress(module, name)));
}

// Throws when the module lacks it; owner names the module in the message.
template <typename Function>
Function RequiredExport(HMODULE module, const char* name, const char* owner) {
    Function function = ExportOf<Function>(module, name);
    if (function == nullptr) throw std::runtime_error(std::string(owner) + " lacks " + name);
    return function;
}

}  // namespace TrelwinTest
