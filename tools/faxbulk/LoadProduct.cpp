#include "tools/faxbulk/LoadProduct.h"

#include "tools/common/SystemErrorText.h"
#include "tools/common/TextConversion.h"

namespace FaxBulk {

bool LoadProduct(Tools::ProductLibrary& library, std::string& error) {
    if (library.Load(Tools::ProgramFolder())) return true;
    if (!library.Module()) {
        error = "cannot load " + Tools::WideToUtf8(library.Path()) + ": " +
                Tools::SystemErrorText(library.LoadError()) + "; it and trelwin32.dll must lie beside faxbulk.exe";
    } else {
        error = "trelwinfax32.dll has no function " + library.MissingExport();
    }
    return false;
}

}  // namespace FaxBulk
