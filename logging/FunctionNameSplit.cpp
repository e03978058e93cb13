#include "logging/FunctionNameSplit.h"

namespace OrvikLogging {

// The kept characters of the name into `copy`, and where the parts lie in it.
CNameSplit SplitIntoCopy(const wchar_t* functionName, wchar_t (&copy)[kSplitCopyChars]) {
    CNameSplit split;
    size_t length = 0;
    copy[0] = L'\0';
    if (!functionName) return split;
    // Only the first boundary and the last two are ever used.
    size_t boundaries = 0;
    size_t first = 0;
    size_t previous = 0;
    size_t last = 0;
    auto record = [&](size_t position) {
        if (boundaries == 0) first = position;
        previous = last;
        last = position;
        ++boundaries;
    };
    if (functionName[0] != L':') record(0);
    int depth = 0;
    for (const wchar_t* c = functionName; *c && length < kSplitCopyChars - 1; ++c) {
        if (*c == L'<') ++depth;
        if (depth <= 0) {
            if (*c == L':' && c[1] == L':') record(length + 2);
            copy[length++] = *c;
        }
        if (*c == L'>') --depth;
    }
    copy[length] = L'\0';
    auto clamp = [length](size_t position) { return position < length ? position : length; };
    split.displayStart = length;  // none
    if (boundaries >= 2) {
        split.classStart = clamp(previous);
        // A run of three colons puts the last two boundaries one apart: no class part.
        const size_t classEnd = last - previous >= 2 ? clamp(last - 2) : split.classStart;
        split.classLength = classEnd > split.classStart ? classEnd - split.classStart : 0;
        split.displayStart = split.classStart;
    } else if (boundaries == 1) {
        split.displayStart = clamp(first);
    }
    return split;
}

void SplitFunctionName(const wchar_t* functionName, std::wstring& className, std::wstring& displayName) {
    wchar_t copy[kSplitCopyChars];
    const CNameSplit split = SplitIntoCopy(functionName, copy);
    className.assign(copy + split.classStart, split.classLength);
    displayName.assign(copy + split.displayStart);
}

}  // namespace OrvikLogging
