// Numbers on a tool's command line. Only digits count: a sign, blanks or anything after
// the digits make the argument wrong, and so does a value beyond the range the option
// allows (strtoul would read "-5" as about four billion, and "5x" as 5).
#pragma once
#include <cstdint>
#include <string>

namespace Tools {

enum class NumberBase { kDecimal, kDecimalOrHex };  // hex as 0x...

// The value of `text` if it is a number from 0 to `max`.
bool ParseNumberArgument(const std::string& text, uint64_t max, NumberBase base, uint64_t& value);

// What is wrong with it: "<what> is out of range (0-<max>)" for a number beyond the
// range, else "<expectation> (0-<max>), not \"<text>\"" (expectation: "read needs
// milliseconds").
std::string NumberArgumentError(const std::string& what, const std::string& expectation, const std::string& text,
                                uint64_t max, NumberBase base);

}  // namespace Tools
