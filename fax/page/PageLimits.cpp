#include "fax/page/PageLimits.h"

#include "fax/page/PageImage.h"

namespace Fax {

std::string PageSizeProblem(unsigned long long width, unsigned long long height) {
    if (width == 0 || height == 0) {
        return "the page is empty (" + std::to_string(width) + " x " + std::to_string(height) + " pixels)";
    }
    if (width > kFaxLineWidth) {
        return "the page is " + std::to_string(width) + " pixels wide, a fax line holds at most " +
               std::to_string(kFaxLineWidth);
    }
    if (height > kMaxPageLines) {
        return "the page is " + std::to_string(height) + " lines long, more than the " +
               std::to_string(kMaxPageLines) + " a fax page may have";
    }
    return std::string();
}

}  // namespace Fax
