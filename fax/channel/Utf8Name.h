// A UTF-8 name (of a file the fax client creates) as the wide text Windows opens.
#pragma once
#include <string>

namespace Fax {

// False when the name is empty or not valid UTF-8.
bool Utf8NameToWide(const std::string& name, std::wstring& wide);

}  // namespace Fax
