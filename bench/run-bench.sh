#!/usr/bin/env bash
# Runs the benchmark program under Wine in the build's prefix and prints its table
# (run-bench.sh <build> --breakdown: the cost of each system operation instead).
set -euo pipefail
build=${1:?build folder}
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
export TRELWIN_BUILD_DIR="$build"
exec "$here/../tests/support/wine-run" "$build/bin/reference/trelwin_bench.exe" "${@:2}"
