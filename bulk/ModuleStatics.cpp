// The library's static objects, defined in one translation unit so that their
// construction order is the order written here (and destruction the reverse):
// the source-file tag of the bulk channel, the log module, the text helpers' tag.
#include "logging/LogFunction.h"
#include "logging/LogModule.h"

namespace {

OrvikLogging::CLogSourceFile g_faxCompIOTag(L"FaxCompIO");
OrvikLogging::CLogModule g_logModule("KavrelFaxAPI");
OrvikLogging::CLogSourceFile g_stringUtilsTag(L"StringUtils");

}  // namespace

// A constant address: valid from load on, before the module is constructed.
OrvikLogging::CLogModule* const OrvikLogging::g_pLogModule = &g_logModule;

OrvikLogging::CLogSourceFile* OrvikLogging::LibrarySourceFile() { return &g_faxCompIOTag; }
