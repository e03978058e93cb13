// trelwinfax32.dll loaded from faxbulk's own folder, so that the device library beside
// it (trelwin32.dll) is the one that serves the channel.
#pragma once
#include <string>

#include "include/trelwinfax32.h"
#include "utils/Handles.h"

namespace FaxBulk {

struct BulkFunctions {
    TrelBool(__cdecl* openBulk)(const char*) = nullptr;
    TrelBool(__cdecl* writeBulk)(const void*, TrelCount*) = nullptr;
    TrelCount(__cdecl* bytesAvailable)() = nullptr;
    TrelBool(__cdecl* readBulk)(void*, TrelCount*) = nullptr;
    TrelBool(__cdecl* flushBulk)() = nullptr;
    TrelBool(__cdecl* closeBulk)() = nullptr;
};

class BulkLibrary {
public:
    // False with a message in error when the DLL or one of the six functions is missing.
    bool Load(std::string& error);
    const BulkFunctions& Functions() const { return m_functions; }

private:
    OrvikUtils::UniqueModule m_module;
    BulkFunctions m_functions;
};

}  // namespace FaxBulk
