// trelwinfax32.dll loaded from faxbulk's own folder, so that the device library beside
// it (trelwin32.dll) is the one that serves the channel.
#pragma once
#include <string>

#include "tools/common/BulkExports.h"
#include "utils/Handles.h"

namespace FaxBulk {

class BulkLibrary {
public:
    // False with a message in error when the DLL or one of the six functions is missing.
    bool Load(std::string& error);
    const Tools::BulkExports& Functions() const { return m_functions; }

private:
    OrvikUtils::UniqueModule m_module;
    Tools::BulkExports m_functions;
};

}  // namespace FaxBulk
