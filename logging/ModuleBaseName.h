// The file name, without folder and extension, of the module that carries this code.
#pragma once
#include <string>

namespace OrvikLogging {

void GetOwnModuleBaseName(std::wstring& name);

}  // namespace OrvikLogging
