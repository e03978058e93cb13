// The number a caller dials, checked before it becomes part of an ATD command: only what a dial
// string may hold (V.250 6.3.1), so that no other command can ride along with it.
#pragma once
#include <cstddef>
#include <string>

namespace Fax {

// The longest number taken, pauses and separators included: what every modem's command line
// holds after "ATDT".
constexpr size_t kMaxDialStringLength = 40;

// Digits, * # +, ',' (a pause), W (wait for dial tone), P and T (pulse, tone), spaces and
// dashes for reading; letters in either case.
bool IsDialCharacter(char c);

// Why number cannot be dialled (empty, too long, or the first character that may not be in a
// number, named with its position and code); empty when it can.
std::string DialStringProblem(const std::string& number);

}  // namespace Fax
