// trelwinfax32.dll from faxbulk's own folder, so that the device library beside it
// (trelwin32.dll) is the one that serves the channel.
#pragma once
#include <string>

#include "tools/common/ProductLibrary.h"

namespace FaxBulk {

// False with a message in error when the DLL or one of the six functions is missing.
bool LoadProduct(Tools::ProductLibrary& library, std::string& error);

}  // namespace FaxBulk
