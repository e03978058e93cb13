// Converts page files with the fax page library, so that a script can put it beside fax
// software written elsewhere:
//   fax_page_tool tiff OUT.tif [--standard] [--coding mh|mr|mmr] PAGE...
//                                                     every page into one TIFF file (MH: Class F)
//   fax_page_tool pbm PAGEFILE OUTPREFIX              each page to OUTPREFIX.N.pbm, one line per page
//                                                     (with what was done to a page brought to the fax grid)
//   fax_page_tool header TEXT fine|standard OUT.pbm   the header line's band with TEXT, as sent pages get it
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "fax/page/HeaderLine.h"
#include "fax/page/PageFiles.h"
#include "tools/common/TextConversion.h"

namespace {

int Fail(const std::string& message) {
    std::fprintf(stderr, "fax_page_tool: %s\n", message.c_str());
    return 1;
}

int ToTiff(const std::vector<std::string>& args) {
    std::vector<Fax::PageImage> pages;
    bool standard = false;
    Fax::PageCoding coding = Fax::PageCoding::Mh;
    std::string error;
    for (size_t i = 1; i < args.size(); ++i) {
        if (args[i] == "--standard") {
            standard = true;
        } else if (args[i] == "--coding" && i + 1 < args.size()) {
            const std::string name = args[++i];
            coding = name == "mr" ? Fax::PageCoding::Mr : name == "mmr" ? Fax::PageCoding::Mmr : Fax::PageCoding::Mh;
        } else if (!Fax::LoadPageFile(args[i], pages, error)) {
            return Fail(error);
        }
    }
    for (Fax::PageImage& page : pages) {
        page.fine = !standard;
    }
    return Fax::WriteTiffClassF(args[0], pages, error, coding) ? 0 : Fail(error);
}

int ToPbm(const std::vector<std::string>& args) {
    std::vector<Fax::PageImage> pages;
    Fax::ConversionNotes notes;
    std::string error;
    if (!Fax::LoadPageFile(args[0], pages, error, Fax::PageLoadSettings(), &notes)) {
        return Fail(error);
    }
    for (size_t i = 0; i < pages.size(); ++i) {
        if (!Fax::WritePbm(args[1] + "." + std::to_string(i + 1) + ".pbm", pages[i], error)) {
            return Fail(error);
        }
        std::printf("page %u: %ux%u %s%s%s\n", static_cast<unsigned>(i + 1), pages[i].width, pages[i].height,
                    pages[i].fine ? "fine" : "standard", notes[i].empty() ? "" : " converted: ", notes[i].c_str());
    }
    return 0;
}

int ToHeaderBand(const std::vector<std::string>& args) {
    std::string error;
    return Fax::WritePbm(args[2], Fax::HeaderBand(args[0], args[1] == "fine"), error) ? 0 : Fail(error);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    std::vector<std::string> args;
    for (int i = 2; i < argc; ++i) {
        args.push_back(Tools::WideToUtf8(argv[i]));
    }
    const std::string command = argc > 1 ? Tools::WideToUtf8(argv[1]) : std::string();
    if (command == "tiff" && args.size() >= 2) {
        return ToTiff(args);
    }
    if (command == "pbm" && args.size() == 2) {
        return ToPbm(args);
    }
    if (command == "header" && args.size() == 3) {
        return ToHeaderBand(args);
    }
    return Fail(
        "usage: fax_page_tool tiff OUT.tif [--standard] [--coding mh|mr|mmr] PAGE... | pbm PAGEFILE OUTPREFIX"
        " | header TEXT fine|standard OUT.pbm");
}
