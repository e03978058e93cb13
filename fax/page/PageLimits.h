// The checks every page file's dimensions pass before anything is allocated for them.
#pragma once
#include <string>

namespace Fax {

// Empty when a page of that size can be sent, else the reason it cannot.
std::string PageSizeProblem(unsigned long long width, unsigned long long height);

}  // namespace Fax
