// Bytes typed on a command line and bytes shown in a transcript. Escapes: \r \n \t
// \0, a doubled backslash and \xHH; every other character stands for its UTF-8 bytes.
#pragma once
#include <string>

namespace FaxBulk {

// False with a message when an escape is malformed.
bool ParseEscapedText(const std::string& text, std::string& bytes, std::string& error);

// Printable ASCII as it is, the rest escaped in the same notation.
std::string EscapeForDisplay(const std::string& bytes);

}  // namespace FaxBulk
