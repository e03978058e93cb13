// Ends the run with a message: a benchmark without its subject has nothing to say.
#pragma once

namespace Bench {

[[noreturn]] void Fail(const char* what);

}  // namespace Bench
