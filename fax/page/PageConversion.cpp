#include "fax/page/PageConversion.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "fax/page/ErrorDiffusion.h"
#include "fax/page/PageLimits.h"
#include "fax/page/PageScaling.h"

namespace Fax {

namespace {

constexpr double kFaxPixelsPerInch = 204;
constexpr double kFineLines = 196;
constexpr double kStandardLines = 98;
constexpr double kFaxLineInches = kFaxLineWidth / kFaxPixelsPerInch;

const char* KindName(SourceKind kind) {
    switch (kind) {
        case SourceKind::Grey: return "grey";
        case SourceKind::Colour: return "colour";
        case SourceKind::Palette: return "palette colour";
        case SourceKind::Bilevel: break;
    }
    return "bilevel";
}

std::string Dpi(double dpi) { return std::to_string(std::lround(dpi)); }

std::string ResolutionText(const GreyImage& source) {
    if (source.xDpi <= 0) return "no stated resolution";
    if (std::lround(source.xDpi) == std::lround(source.yDpi)) return Dpi(source.xDpi) + " dpi";
    return Dpi(source.xDpi) + " x " + Dpi(source.yDpi) + " dpi";
}

// The size in inches the page is taken at: from its own resolution, or for an image without
// one, spanning the fax line with square pixels.
void SizeInInches(unsigned width, unsigned height, double xDpi, double yDpi, double& across, double& down) {
    const double x = xDpi > 0 ? xDpi : width / kFaxLineInches;
    across = width / x;
    down = height / (yDpi > 0 ? yDpi : x);
}

}  // namespace

GreyImage GreyOfBilevel(const PageImage& page, double xDpi, double yDpi) {
    GreyImage grey;
    grey.width = page.width;
    grey.height = page.height;
    grey.xDpi = xDpi;
    grey.yDpi = yDpi;
    grey.levels.resize(static_cast<size_t>(page.width) * page.height);
    for (unsigned y = 0; y < page.height; ++y) {
        uint8_t* row = grey.Row(y);
        for (unsigned x = 0; x < page.width; ++x) row[x] = IsBlack(page, x, y) ? kBlackLevel : kWhiteLevel;
    }
    return grey;
}

bool FitToFaxPage(const GreyImage& source, SourceKind kind, bool fine, PageImage& page, std::string& note,
                  std::string& problem) {
    if (source.width == 0 || source.height == 0) {
        problem = PageSizeProblem(source.width, source.height);
        return false;
    }
    double widthInches = 0, heightInches = 0;
    SizeInInches(source.width, source.height, source.xDpi, source.yDpi, widthInches, heightInches);
    const bool known = source.xDpi > 0;
    const bool turn = known ? widthInches > heightInches && widthInches > kFaxLineInches : source.width > source.height;
    GreyImage turned;
    if (turn) {
        turned = TurnQuarterLeft(source);
        SizeInInches(turned.width, turned.height, turned.xDpi, turned.yDpi, widthInches, heightInches);
    }
    const GreyImage& upright = turn ? turned : source;
    const double pixels = std::min(static_cast<double>(kFaxLineWidth), std::round(widthInches * kFaxPixelsPerInch));
    const unsigned width = std::max(1u, static_cast<unsigned>(pixels));
    const double inchesOnPage = width / kFaxPixelsPerInch;
    const double lines = std::round(heightInches * inchesOnPage / widthInches * (fine ? kFineLines : kStandardLines));
    if (lines > kMaxConvertedPageLines) {
        problem = "scaled to the fax page, it would be " + std::to_string(std::llround(lines)) +
                  " lines long, more than the " + std::to_string(kMaxConvertedPageLines) + " a page scaled may have";
        return false;
    }
    const unsigned height = std::max(1u, static_cast<unsigned>(lines));
    AreaScaler scaler(upright, width, height);
    ErrorDiffuser diffuser(width, height, fine);
    std::vector<uint8_t> row(width);
    for (unsigned y = 0; y < height; ++y) {
        scaler.NextRow(row.data());
        diffuser.AddRow(row.data());
    }
    page = diffuser.Take();
    PadToFaxWidth(page);
    note = std::to_string(source.width) + " x " + std::to_string(source.height) + " " + KindName(kind) + " at " +
           ResolutionText(source) + (turn ? ", turned a quarter left" : "") + ", scaled to " + std::to_string(width) +
           " x " + std::to_string(height) + (fine ? " fine" : " standard") +
           (kind == SourceKind::Bilevel ? "" : ", dithered");
    return true;
}

}  // namespace Fax
