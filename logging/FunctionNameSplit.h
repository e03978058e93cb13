// Function names as traced code gives them ("Outer::Box<a::b>::Put"), taken apart for the
// lines and the monitor. Plain text work, without the system: the native fuzz build has it too.
#pragma once
#include <cstddef>
#include <string>

namespace OrvikLogging {

// Splits "Outer::Box<a::b>::Put" into the class name "Box" and the display name
// "Box::Put": template arguments are left out, the name is kept to 255 characters.
void SplitFunctionName(const wchar_t* functionName, std::wstring& className, std::wstring& displayName);

// The split's working copy: at most 255 kept characters and a terminator.
constexpr size_t kSplitCopyChars = 256;

// Where the parts of a split lie in its working copy; the display name runs to the end.
struct CNameSplit {
    size_t classStart = 0;
    size_t classLength = 0;
    size_t displayStart = 0;  // at the copy's end when there is none
};

// The kept characters of the name into `copy`, and where the parts lie in it.
CNameSplit SplitIntoCopy(const wchar_t* functionName, wchar_t (&copy)[kSplitCopyChars]);

}  // namespace OrvikLogging
