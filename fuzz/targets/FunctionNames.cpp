// Function names as traced code hands them to the logging library (any text a caller
// writes), split into the class and display names the lines and the monitor show. Oracles:
// both parts fit the split's 255 characters; the display name starts with the class name;
// a name without template brackets that fits keeps its last part as written.
#include <string>

#include "fuzz/targets/FuzzCheck.h"
#include "logging/FunctionNameSplit.h"

using namespace OrvikLogging;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::wstring name;
    for (size_t i = 0; i + 1 < size; i += 2) {
        const wchar_t c = static_cast<wchar_t>(data[i] | data[i + 1] << 8);
        if (c == L'\0') break;
        name += c;
    }
    std::wstring className, displayName;
    SplitFunctionName(name.c_str(), className, displayName);
    FUZZ_CHECK(className.size() < kSplitCopyChars && displayName.size() < kSplitCopyChars, "the parts fit the split");
    FUZZ_CHECK(displayName.compare(0, className.size(), className) == 0, "the display name starts with the class");
    if (name.find_first_of(L"<>") == std::wstring::npos && name.size() < kSplitCopyChars) {
        FUZZ_CHECK(name.size() >= displayName.size() &&
                       name.compare(name.size() - displayName.size(), displayName.size(), displayName) == 0,
                   "the display name is the end of the name");
    }
    SplitFunctionName(nullptr, className, displayName);
    FUZZ_CHECK(className.empty() && displayName.empty(), "no name, no parts");
    return 0;
}
