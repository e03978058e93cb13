#include "bench/Fail.h"

#include <cstdio>
#include <cstdlib>

namespace Bench {

void Fail(const char* what) {
    std::fprintf(stderr, "bench: %s\n", what);
    std::exit(2);
}

}  // namespace Bench
